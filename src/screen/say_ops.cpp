// The @ command (opcode 20), "$" in its co-ordinates (106), SET FORMAT TO
// SCREEN and PRINT (107, 108): positioning on the screen and on paper, SAY
// values through their templates, and the hand-over of GET clauses to the
// pending GET list.
#include <cstring>

#include "machine/control.h"
#include "machine/errors.h"
#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "platform/system.h"
#include "screen/get_list.h"
#include "screen/output.h"
#include "screen/say.h"
#include "screen/screen.h"
#include "values/decimal.h"
#include "values/stack.h"

AtState at_state;

namespace {

// Copies of the texts an @ command pops, taken before anything is pushed
// over them. A text on the stack is shorter than the stack area.
char get_picture[value_stack_size];
char get_name[value_stack_size];
char say_picture[value_stack_size];
char shown[value_stack_size];

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Pops a PICTURE or USING text into out; error 15 when it is no text.
void pop_picture(char* out) {
  int pos = pop_value();
  if (type_of(pos) != 'C') raise_error(15);
  std::strcpy(out, value_text(pos));
}

// Moves the printer head to row, col. The head cannot move up without a new
// page, nor left: a column left of the head on the same row returns the
// carriage without a line feed (the printer margin again) and prints over
// the line from its start, so that the text lands at the column asked for.
void printer_position(int row, int col) {
  if (row < output.printer_row) eject();
  printer_only();
  for (int i = output.printer_row; i < row; ++i) new_line();
  if (row != output.printer_row) {
    print_spaces(col);
  } else if (col >= output.printer_col) {
    print_spaces(col - output.printer_col);
  } else {
    put_char(0x0D);
    for (unsigned i = 0; i < output.printer_margin; ++i) platform::printer_out(0x20);
    print_spaces(col);
  }
  restore_devices();
  output.printer_row = row;
  output.printer_col = col;
}

// SAY without a picture: a number as its text (a field's number at that
// field's width and decimals), characters and logicals as they are.
void say_plain(int pos) {
  if (type_of(pos) != 'N') {
    say_text(value_text(pos));
    return;
  }
  vstack.operand_a = pos;
  char text[number_text_size > fixed_text_size ? number_text_size : fixed_text_size];
  if (is_internal_number()) {
    number_text(text);
  } else if (output.last_field_width <= 0) {
    say_text(value_text(pos));
    return;
  } else {
    format_fixed(output.last_field_width, output.last_field_decimals, text);
  }
  say_text(text);
}

void say_value(int pos, const char* picture) {
  char type = type_of(pos);
  if (type == 'L') *value_data(pos) = is_true(*value_data(pos)) ? 'T' : 'F';
  if (!picture) {
    say_plain(pos);
    return;
  }
  if (type == 'C' || type == 'L') {
    character_template(value_text(pos), picture, shown);
  } else if (type == 'N') {
    vstack.operand_a = pos;
    std::strcpy(shown, picture);
    numeric_template(shown);
  } else {
    return;
  }
  say_text(shown);
}

// @ row, col alone: blanks the rest of the row, or with a non-zero operand
// the rectangle down to the last row, and puts the cursor at the start of
// the next row. A row below the screen has nothing to blank.
void clear_from(int row, int col, bool to_bottom) {
  row += col / 80;
  col %= 80;
  if (row <= 24) clear_area(row, col, to_bottom ? 24 : row);
  at_state.screen_row = row + 1;
  at_state.screen_col = 1;
  goto_rc(row + 1, 0);
}

void show_get(char* name, const char* picture) {
  if (test_switch(2)) say_char(at_state.left_delimiter);
  if (test_switch(1)) use_enhanced();
  register_get(name, picture);
  if (test_switch(1)) use_normal();
  if (test_switch(2)) say_char(at_state.right_delimiter);
}

}  // namespace

void say_char(uint8_t b) {
  if (at_state.say_to_screen) {
    // Shown whatever device_mask says: @ output does not depend on SET
    // CONSOLE.
    screen_put(b);
    at_state.screen_col += 1;
    return;
  }
  if (b >= 0x20 && b <= 0x7E) output.printer_col += 1;
  printer_only();
  put_char(b);
  restore_devices();
}

void say_text(const char* text) {
  keyboard_check();
  for (const char* p = text; *p; ++p) say_char(static_cast<uint8_t>(*p));
}

void at_position(int row, int col) {
  if (!at_state.say_to_screen) {
    printer_position(row, col);
    return;
  }
  // A column of 80 or more continues on the following rows; a row below
  // the screen is held on the last row by the cursor.
  goto_rc(row, col);
  at_state.screen_row = row;
  at_state.screen_col = col;
}

void character_template(const char* text, const char* picture, char* out) {
  const uint8_t* v = reinterpret_cast<const uint8_t*>(text);
  for (; *picture; ++picture, ++out) {
    uint8_t c = *v;  // 0 once the value is used up
    switch (*picture) {
      case 'X':
      case 'A':
        *out = static_cast<char>(c ? c : ' ');
        break;
      case '!':
        *out = static_cast<char>(c ? upper(c) : ' ');
        break;
      case '9':
      case '#':
        *out = static_cast<char>(is_digit(c) ? c : ' ');
        break;
      default:
        *out = *picture;
        break;
    }
    if (*v) ++v;
  }
  *out = 0;
}

namespace {

bool is_digit_position(char c) {
  return c == '9' || c == '#' || c == '$' || c == '*';
}

// The work template T of a numeric picture: its digit positions, commas and
// point in order, with the number of positions the number is formatted to.
struct NumericWork {
  char t[value_stack_size];
  int length = 0;
  int positions = 0;
  int decimals = 0;
};
NumericWork work;

void build_work(const char* picture) {
  work.length = work.positions = work.decimals = 0;
  const char* p = picture;
  for (; *p && *p != '.'; ++p) {
    if (is_digit_position(*p)) {
      work.positions += 1;
      work.t[work.length++] = *p;
    } else if (*p == ',') {
      work.t[work.length++] = ',';
    }
  }
  if (*p != '.') return;
  work.t[work.length++] = '.';
  for (++p; *p; ++p) {
    if (*p == '9' || *p == '#') {
      work.decimals += 1;
      work.positions += 1;
      work.t[work.length++] = *p;
    }
  }
  if (work.decimals > 0) work.positions += 1;  // the point
}

// Fills T from the formatted number n (read from its third character).
void fill_work(const char* n) {
  const char* r = n + 2;
  for (int k = 0; k < work.length; ++k) {
    char& c = work.t[k];
    if (c == '9' || c == '#') {
      c = *r ? *r++ : ' ';
    } else if (c == '$' || c == '*') {
      if (*r) {
        if (*r != ' ') c = *r;
        ++r;
      }
    } else if (c == '.') {
      // A picture with a point but no decimal places formats no point.
      if (*r == '.') ++r;
    }
  }
}

// With no digit position before the point the number's integer part has
// no place; a part of 0 is no digit lost (.25 shows as ".25"), so its "0"
// is taken away and the number fits. n is formatted to the positions plus
// two, its integer digit at n[1].
void drop_zero_integer_part(char* n) {
  const int integer_positions = work.positions - work.decimals - (work.decimals > 0 ? 1 : 0);
  if (integer_positions != 0 || work.decimals == 0) return;
  if (n[1] == '0' && n[2] == '.' && (n[0] == ' ' || n[0] == '-')) {
    n[1] = n[0];
    n[0] = ' ';
  }
}

// Places the sign and turns leading commas into the fill; false when the
// sign has no place to go.
bool place_sign(bool sign_outside) {
  char* t = work.t;
  int f = 0;
  while (f < work.length && !is_digit(static_cast<uint8_t>(t[f]))) ++f;
  int m = -1;
  for (int k = 0; k < f; ++k)
    if (t[k] == '-') m = k;
  int reached = f;
  if (sign_outside) {
    int j = f - 1;
    while (j >= 0 && t[j] != ',') --j;
    if (j < 0) return false;
    t[j] = '-';
    reached = j;
  } else if (m >= 0) {
    int j = f - 1;
    while (j > m && t[j] != ',') --j;
    if (j > m) {
      t[j] = '-';
      t[m] = ',';
      reached = j;
    }
  }
  for (int k = 0; k < reached; ++k)
    if (t[k] == ',') t[k] = k == 0 ? ' ' : t[k - 1];
  return true;
}

void write_back(char* picture) {
  int k = 0;
  bool passed_point = false;
  for (char* p = picture; *p; ++p) {
    char c = *p;
    bool take = c == '9' || c == '#' || (!passed_point && (c == '$' || c == '*' || c == ','));
    if (take) {
      if (k < work.length) *p = work.t[k++];
    } else if (c == '.' && !passed_point) {
      passed_point = true;
      if (k < work.length) *p = work.t[k++];
    }
  }
}

}  // namespace

void numeric_template(char* picture) {
  build_work(picture);
  // The formatted number has two places more than the template: one for a
  // sign, one to see whether the digits fit.
  bool fits = work.positions + 2 < fixed_text_size;
  if (fits) {
    char n[fixed_text_size];
    format_fixed(work.positions + 2, work.decimals, n);
    drop_zero_integer_part(n);
    fits = n[0] == ' ' && (n[1] == ' ' || n[1] == '-');
    if (fits) {
      fill_work(n);
      fits = place_sign(n[1] == '-');
    }
  }
  // A number that does not fit is never shown cut: every position of the
  // template shows "*", as a numeric field too narrow for its number does.
  if (!fits) std::memset(work.t, '*', static_cast<size_t>(work.length));
  write_back(picture);
}

// 20: @ row, col [SAY value [PICTURE text]] [GET name [PICTURE text]].
// Operand bits: 0 GET picture, 1 GET name, 2 SAY picture, 3 SAY value; they
// were pushed in the order row, col, SAY value, SAY picture, GET name, GET
// picture.
void op_at() {
  unsigned bits = interp.operand;
  bool has_get_picture = bits & 1, has_get = bits & 2, has_say_picture = bits & 4,
       has_say = bits & 8;
  if (has_get_picture) pop_picture(get_picture);
  if (has_get) std::strcpy(get_name, pop_name());
  if (has_say_picture) pop_picture(say_picture);
  int say = 0;
  if (has_say) {
    say = pop_value();
    char type = type_of(say);
    if (type == 'U' || type == 'X') raise_error(10);
  }
  at_state.say_to_screen = test_switch(3);
  // Co-ordinates are 16-bit, as the @ position keeps them.
  int col = pop_integer(1) & 0xFFFF;
  int row = pop_integer(1) & 0xFFFF;
  at_position(row, col);
  bool screen = at_state.say_to_screen;
  if (screen && test_switch(1)) use_normal();
  if (has_say) say_value(say, has_say_picture ? say_picture : nullptr);
  // On paper a GET is dropped: nothing is shown or listed.
  if (screen && has_get) show_get(get_name, has_get_picture ? get_picture : nullptr);
  if (screen && !has_say && !has_get) clear_from(row, col, bits != 0);
  if (screen && test_switch(1)) use_normal();
}

// 106: "$" in @ co-ordinates: the row of the last @ (operand 0), or the
// column of the last character @ wrote (the @ column - 1 before any).
void op_at_position() {
  bool screen = test_switch(3);
  if (interp.operand == 0) {
    push_integer(static_cast<unsigned>(screen ? at_state.screen_row : output.printer_row));
  } else {
    push_integer(static_cast<unsigned>(screen ? at_state.screen_col : output.printer_col) - 1);
  }
}

// 107, 108: SET FORMAT TO SCREEN / PRINT; either ends a format procedure.
void op_format_screen() {
  clear_switch(9);
  set_switch(3);
}
void op_format_print() {
  clear_switch(9);
  clear_switch(3);
}
