// The one-line editor of the desktop's dialogs and of every program that asks
// for a line of text in a field: text is only added at the end or taken from
// the end; there is no cursor, caret or selection.
#pragma once
#include <cstdint>
#include <string>

// A text field as draw_field draws it.
struct Field {
    int16_t x;
    int16_t y;
    int16_t w;
};

enum class EditMode {
    bounded,   // ends by itself after key_limit character keys
    scrolling, // past key_limit keys the field shows only the end of the text
};

// How editing ended: Enter or the last key of the bounded mode, or Esc.
enum class EditEnd {
    taken,
    cancelled,
};

// The text typed: emptied when edit_line starts, kept after it until the next.
extern std::string edit_text;

// Owns the keyboard until Enter, Esc or (bounded) the key_limit-th character.
// The text is drawn from where text_pen stands at the call, in its colour and
// style; the caller has just cleared the field. Only what the captured font
// draws is entered (a blank and codes 33 to 126); any other key enters nothing
// and counts as no key. Backspace takes the last character off and redraws the
// text; it counts towards key_limit only in the scrolling mode. A key arriving
// twice without an empty poll between counts once. The mouse is not read; the
// pointer is hidden meanwhile and shown on return.
EditEnd edit_line(Field field, int16_t key_limit, EditMode mode);

// A fresh program's editor: no text, no key seen.
void reset_line_editor();
