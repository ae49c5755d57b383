// The desktop's line editor for a program of the sample installation: the
// same keys do the same as in the desktop's dialogs. Text is only added at
// the end or taken from the end; a key arriving twice without an empty poll
// between counts once; Backspace does not count towards the limit; Enter or
// the limit-th character ends it; Esc and extended keys are text like any
// other. The mouse is not read meanwhile; the pointer is hidden.
#pragma once
#include "apps/sample_app.hpp"
#include "widgets/widgets.hpp"

#include <string>

struct EditField {
    int16_t x, y, w; // as draw_field takes them
};

// The field is cleared, the text typed is drawn from (text_pen.x, text_pen.y)
// with the pen's colour and style; the result.
inline std::string edit_app_line(EditField field, int key_limit) {
    std::string text, last_key;
    const int16_t text_x = text_pen.x, text_y = text_pen.y;
    const auto wait_for_key = [&] {
        for (;;) {
            const std::string key = read_key();
            if (key.empty()) {
                last_key.clear();
                continue;
            }
            if (key == last_key) continue;
            last_key = key;
            return key;
        }
    };
    const auto draw_from_start = [&] {
        text_pen.x = text_x;
        text_pen.y = text_y;
        draw_text(text);
    };
    app_mouse_call(2);
    for (int n = 1; n <= key_limit; ++n) {
        std::string key;
        for (;;) {
            key = wait_for_key();
            if (key != "\b") break;
            if (!text.empty()) { // an empty text stays as it is, and so does the field
                text.pop_back();
                draw_field(field.x, field.y, field.w);
                draw_from_start();
            }
        }
        if (key == "\r") break;
        text += key;
        draw_from_start();
    }
    app_mouse_call(1);
    return text;
}
