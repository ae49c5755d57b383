#include "widgets/line_editor.hpp"

#include "font/font.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
#include "widgets/widgets.hpp"

std::string edit_text;

namespace {

std::string last_key;
int16_t key_count = 0;
int16_t text_x = 0;
int16_t text_y = 0;

enum class Taken { enter, escape, backspace, appended, ignored };

// Functions 1 and 2 change none of the registers, so the program's own
// mouse state needs no part in them.
void call_pointer(int16_t function) {
    MouseRegisters unused;
    mouse_call(function, unused.buttons, unused.x, unused.y, unused.left_down, unused.right_down,
               0);
}

struct HiddenPointer {
    HiddenPointer() { call_pointer(2); }
    ~HiddenPointer() { call_pointer(1); }
    HiddenPointer(const HiddenPointer&) = delete;
    HiddenPointer& operator=(const HiddenPointer&) = delete;
};

// What the captured font draws: a blank and codes 33 to 126. A control
// character, an umlaut or an extended key (code 0 and its scan code) would
// show as another glyph, and code 0 would cut a command where it stands.
bool is_drawn(const std::string& key) {
    return key.size() == 1 && uint8_t(key[0]) >= 32 && uint8_t(key[0]) <= 126;
}

// A key equal to the last one counts only after a poll that found none: a
// key arriving twice between two empty polls is taken once.
std::string wait_for_key() {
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
}

void draw_text_from_start(std::string_view text) {
    text_pen.x = text_x;
    text_pen.y = text_y;
    draw_text(text);
}

Taken handle_key(const std::string& key, Field field) {
    if (key == "\r") return Taken::enter;
    if (key == "\x1b") return Taken::escape;
    if (key == "\b") {
        // An empty text stays as it is, and so does the field.
        if (!edit_text.empty()) {
            edit_text.pop_back();
            draw_field(field.x, field.y, field.w);
            draw_text_from_start(edit_text);
        }
        return Taken::backspace;
    }
    if (!is_drawn(key)) return Taken::ignored;
    edit_text += key;
    return Taken::appended;
}

EditEnd edit_scrolling(Field field, int16_t key_limit) {
    for (;;) {
        Taken taken;
        do taken = handle_key(wait_for_key(), field);
        while (taken == Taken::ignored); // a key that enters nothing does not count either
        if (taken == Taken::enter) return EditEnd::taken;
        if (taken == Taken::escape) return EditEnd::cancelled;
        ++key_count;
        if (taken != Taken::appended) continue;
        if (key_count <= key_limit) {
            draw_text_from_start(edit_text); // it only grew: the new text covers the old
        } else {
            draw_field(field.x, field.y, field.w);
            draw_text_from_start(right_part(edit_text, size_t(key_limit - 1)));
        }
    }
}

EditEnd edit_bounded(Field field, int16_t key_limit) {
    for (int n = 1; n <= key_limit; ++n) {
        Taken taken;
        do taken = handle_key(wait_for_key(), field);
        while (taken == Taken::backspace || taken == Taken::ignored); // they do not count
        if (taken == Taken::enter) return EditEnd::taken;
        if (taken == Taken::escape) return EditEnd::cancelled;
        draw_text_from_start(edit_text);
    }
    return EditEnd::taken;
}

} // namespace

EditEnd edit_line(Field field, int16_t key_limit, EditMode mode) {
    edit_text.clear();
    last_key.clear();
    key_count = 0;
    text_x = text_pen.x;
    text_y = text_pen.y;
    HiddenPointer hidden;
    return mode == EditMode::scrolling ? edit_scrolling(field, key_limit)
                                       : edit_bounded(field, key_limit);
}

void reset_line_editor() {
    edit_text.clear();
    last_key.clear();
    key_count = 0;
    text_x = 0;
    text_y = 0;
}
