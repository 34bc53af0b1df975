#include "forms/field_editor.h"

#include <algorithm>
#include <cstring>

#include "core/run_state.h"
#include "devices/screen.h"
#include "values/decimal.h"
#include "values/stack.h"

EditorState editor;

namespace {

EditorState& ed = editor;

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool is_letter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_numeric_char(uint8_t c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == ' ';
}
uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool is_input(uint8_t p) {
  return p == '9' || p == '#' || p == 'A' || p == 'X' || p == '!';
}
// True when position i of a C field is a literal (the end is not).
bool literal_at(int i) {
  return ed.field_type == 'C' && i >= 0 && i < ed.length && !is_input(ed.picture[i]);
}

// The bell, when switch 0 (SET BELL) asks for it.
void bell() {
  if (test_switch(switch_bell)) beep();
}

void put_cursor() {
  goto_rc(ed.field_row, ed.field_col + ed.cursor);
}

// A character placed at position i: capitals under "!".
uint8_t shaped(uint8_t c, int i) {
  return ed.field_type == 'C' && ed.picture[i] == '!' ? upper(c) : c;
}

// Whether c may stand at position i of a C field (moved there by insert or
// delete).
bool fits_at(uint8_t c, int i) {
  switch (ed.picture[i]) {
    case 'X':
    case '!':
      return true;
    case 'A':
      return is_letter(c) || c == ' ';
    case '9':
    case '#':
      return is_numeric_char(c);
    default:
      return false;
  }
}

// Whether a typed character is accepted at the cursor.
bool accepted(uint8_t b) {
  if (ed.cursor < 0 || ed.cursor >= ed.length) return false;
  switch (ed.field_type) {
    case 'N':
      return is_numeric_char(b);
    case 'L':
      return std::strchr("TtYyNnFf", b) != nullptr;
    default:
      switch (ed.picture[ed.cursor]) {
        case '9':
        case '#':
          return is_numeric_char(b);
        case 'A':
          return is_letter(b) || b == ' ';
        case 'X':
        case '!':
          return true;
        default:
          return false;
      }
  }
}

void redisplay_from_cursor() {
  for (int i = std::max(ed.cursor, 0); i < ed.length; ++i) screen_put(ed.buffer[i]);
}

void show_status(const char* text) {
  if (test_switch(switch_attributes)) use_normal();
  goto_rc(0, 18);
  for (int i = 0; i < 7; ++i) screen_put(static_cast<uint8_t>(text[i]));
  if (test_switch(switch_attributes)) use_enhanced();
}

// The numeric text of the current field cut at cut (0: not cut), formatted
// to the field's width and decimals into out; false when the number does
// not fit the field.
bool format_number(int cut, char* out) {
  int n = cut != 0 ? std::min(cut, ed.length) : ed.length;
  push_byte('N');
  for (int i = 0; i < n; ++i) push_byte(ed.buffer[i] ? ed.buffer[i] : ' ');
  end_value();
  vstack.operand_a = pop_value();
  format_fixed(ed.num_width, ed.num_decimals, out);
  return std::strchr(out, '*') == nullptr;
}

// Writes the current field back into its entry. A number too wide for its
// field is refused (the bell; nothing is stored and the cursor stays in the
// field): stored, it would be asterisks on the screen and 0 in the data.
bool store_field() {
  const GetEntry& e = ed.fields[ed.field_index];
  uint8_t* value = vstack.area + e.value + 1;
  int room = static_cast<int>(std::strlen(reinterpret_cast<char*>(value)));
  if (ed.field_type == 'N') {
    char text[fixed_text_size];
    if (!format_number(ed.cursor + (ed.parked ? 1 : 0), text)) {
      bell();
      ed.parked = false;
      ed.cursor = std::clamp(ed.cursor, 0, std::max(ed.length - 1, 0));
      put_cursor();
      return false;
    }
    goto_rc(ed.field_row, ed.field_col);
    for (const char* c = text; *c; ++c) screen_put(static_cast<uint8_t>(*c));
    ed.length = std::min(static_cast<int>(std::strlen(text)), field_buffer_size - 1);
    std::memcpy(ed.buffer, text, static_cast<size_t>(ed.length));
  }
  std::memcpy(value, ed.buffer, static_cast<size_t>(std::min(ed.length, room)));
  return true;
}

void next_field();
void previous_field();

// Moves the cursor to the next input position; past the end of the field
// the form goes on to the next field (switch 8 off) or the cursor stays on
// the last position (switch 8 on), with the bell either way.
void advance() {
  ed.cursor += 1;
  while (literal_at(ed.cursor)) ed.cursor += 1;
  bool at_end = ed.cursor >= ed.length;
  if (at_end) {
    if (!test_switch(switch_editor_option)) {
      bell();
      next_field();
      return;
    }
    ed.cursor = ed.length - 1;
    ed.parked = true;
  }
  put_cursor();
  if (at_end) bell();
}

void move_left(bool may_leave) {
  ed.parked = false;
  if (ed.cursor <= 0) {
    if (may_leave) previous_field();
    return;
  }
  int old = ed.cursor;
  ed.cursor -= 1;
  while (ed.cursor > 0 && literal_at(ed.cursor)) ed.cursor -= 1;
  if (literal_at(ed.cursor)) {
    if (may_leave) {
      previous_field();
      return;
    }
    ed.cursor = old;
  }
  put_cursor();
}

void delete_at_cursor() {
  if (ed.cursor < 0 || ed.cursor >= ed.length) return;
  if (ed.field_type == 'C') {
    int p = ed.cursor + 1;
    for (; p < ed.length && is_input(ed.picture[p]) && fits_at(ed.buffer[p], p - 1); ++p)
      ed.buffer[p - 1] = shaped(ed.buffer[p], p - 1);
    ed.buffer[p - 1] = ' ';
  } else {
    ed.buffer[ed.cursor] = ' ';
  }
  redisplay_from_cursor();
  put_cursor();
}

void insert_char(uint8_t b) {
  if (ed.field_type == 'C') {
    int q = ed.cursor;
    for (int p = ed.cursor + 1; p < ed.length && fits_at(ed.buffer[p - 1], p); ++p) q = p;
    for (int p = q; p > ed.cursor; --p) ed.buffer[p] = shaped(ed.buffer[p - 1], p);
  }
  ed.buffer[ed.cursor] = shaped(b, ed.cursor);
}

void typed(uint8_t b) {
  if (b < 0x20 || b >= 0x7F) return;
  if (!accepted(b)) {
    bell();
    return;
  }
  if (ed.insert_mode) {
    insert_char(b);
    redisplay_from_cursor();
  } else {
    ed.buffer[ed.cursor] = shaped(b, ed.cursor);
    screen_put(ed.buffer[ed.cursor]);
  }
  advance();
}

void next_field() {
  if (!store_field()) return;
  ed.field_index += 1;
  if (ed.field_index >= ed.field_count) {
    ed.done = true;
    return;
  }
  enter_field();
}

void previous_field() {
  ed.parked = false;
  ed.cursor = 0;
  if (!store_field()) return;
  if (ed.field_index > 0) ed.field_index -= 1;
  enter_field();
}

// Ctrl-Y: the field blanked from the cursor (literals stay), stored, and
// entered again.
void blank_to_end() {
  for (int i = std::max(ed.cursor, 0); i < ed.length; ++i)
    if (!literal_at(i)) ed.buffer[i] = ' ';
  redisplay_from_cursor();
  if (!store_field()) return;
  enter_field();
}

void toggle_insert() {
  ed.insert_mode = !ed.insert_mode;
  show_status(ed.insert_mode ? "INSERT " : "       ");
  put_cursor();
}

// PgDn, PgUp, Ctrl-R, Ctrl-W, Ctrl-C: the whole field is stored and the
// form left.
void leave_form() {
  ed.parked = false;
  ed.cursor = 0;
  if (store_field()) ed.done = true;
}

void rubout() {
  int before = ed.cursor;
  move_left(false);
  if (ed.cursor != before) delete_at_cursor();
}

}  // namespace

void enter_field() {
  const GetEntry& e = ed.fields[ed.field_index];
  const uint8_t* a = vstack.area;
  ed.parked = false;
  ed.cursor = -1;
  ed.field_row = e.row;
  ed.field_col = e.col;
  ed.field_type = static_cast<char>(a[e.value]);
  const uint8_t* value = a + e.value + 1;
  int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(value)));
  length = std::min(length, field_buffer_size - 1);
  if (ed.field_type == 'C') {
    const uint8_t* picture = a + e.picture;
    int plen = static_cast<int>(std::strlen(reinterpret_cast<const char*>(picture)));
    if (plen == 0) {
      std::memset(ed.picture, 'X', static_cast<size_t>(length));
    } else {
      length = std::min(length, plen);
      std::memcpy(ed.picture, picture, static_cast<size_t>(length));
    }
  } else if (ed.field_type == 'N') {
    ed.num_decimals = a[e.picture] - 1;
    ed.num_width = a[e.picture + 1] - 1;
  }
  ed.length = length;
  std::memcpy(ed.buffer, value, static_cast<size_t>(length));
  advance();
}

void editor_key(uint8_t k) {
  switch (k) {
    case key::ctrl_y:
      blank_to_end();
      break;
    case key::ins:
    case key::ctrl_v:
      toggle_insert();
      break;
    case key::left:
    case key::ctrl_h:
    case key::ctrl_s:
      move_left(true);
      break;
    case key::right:
    case key::ctrl_l:
    case key::ctrl_d:
      advance();
      break;
    case key::up:
    case key::ctrl_k:
    case key::ctrl_e:
    case key::ctrl_a:
      previous_field();
      break;
    case key::ctrl_g:
      delete_at_cursor();
      break;
    case key::down:
    case key::enter:
    case key::ctrl_f:
    case key::ctrl_x:
      next_field();
      break;
    case key::ctrl_q:
      ed.done = true;  // the current field's changes are dropped
      break;
    case key::pgdn:
    case key::pgup:
    case key::ctrl_r:
    case key::ctrl_w:
    case key::ctrl_c:
      leave_form();
      break;
    case key::del:
    case key::rubout:
      rubout();
      break;
    default:
      typed(k);
      break;
  }
}

// Every key is followed by a test of done, so a form whose last field is
// left by any key (an empty last field entered by Up, for example) ends.
void run_editor() {
  show_status("       ");
  ed.field_index = 0;
  ed.done = false;
  enter_field();
  while (!ed.done) editor_key(read_key());
}
