// The @ command (opcode 20), "$" in its co-ordinates (106), SET FORMAT TO
// SCREEN and PRINT (107, 108): positioning on the screen and on paper, SAY
// values through their templates, and the hand-over of GET clauses to the
// pending GET list.
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "forms/get_list.h"
#include "forms/say.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

// Copies of the texts an @ command pops, taken before anything is pushed
// over them. A text on the stack is shorter than the stack area.
char get_picture[value_stack_size];
char get_name[value_stack_size];
char say_picture[value_stack_size];
char shown[value_stack_size];

// Pops a PICTURE or USING text into out; error 15 when it is no text.
void pop_picture(char* out) {
  int pos = pop_value();
  if (type_of(pos) != 'C') raise_error(err_text_expected);
  std::strcpy(out, value_text(pos));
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
  if (test_switch(switch_delimiters)) say_char(at_state.left_delimiter);
  if (test_switch(switch_attributes)) use_enhanced();
  register_get(name, picture);
  if (test_switch(switch_attributes)) use_normal();
  if (test_switch(switch_delimiters)) say_char(at_state.right_delimiter);
}

}  // namespace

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
    if (type == 'U' || type == 'X') raise_error(err_syntax_or_type);
  }
  at_state.say_to_screen = test_switch(switch_say_to_screen);
  // Co-ordinates are 16-bit, as the @ position keeps them.
  int col = pop_integer(1) & 0xFFFF;
  int row = pop_integer(1) & 0xFFFF;
  at_position(row, col);
  bool screen = at_state.say_to_screen;
  if (screen && test_switch(switch_attributes)) use_normal();
  if (has_say) say_value(say, has_say_picture ? say_picture : nullptr);
  // On paper a GET is dropped: nothing is shown or listed.
  if (screen && has_get) show_get(get_name, has_get_picture ? get_picture : nullptr);
  if (screen && !has_say && !has_get) clear_from(row, col, bits != 0);
  if (screen && test_switch(switch_attributes)) use_normal();
}

// 106: "$" in @ co-ordinates: the row of the last @ (operand 0), or the
// column of the last character @ wrote (the @ column - 1 before any).
void op_at_position() {
  bool screen = test_switch(switch_say_to_screen);
  if (interp.operand == 0) {
    push_integer(static_cast<unsigned>(screen ? at_state.screen_row : output.printer_row));
  } else {
    push_integer(static_cast<unsigned>(screen ? at_state.screen_col : output.printer_col) - 1);
  }
}

// 107, 108: SET FORMAT TO SCREEN / PRINT; either ends a format procedure.
void op_format_screen() {
  clear_switch(switch_format_procedure);
  set_switch(switch_say_to_screen);
}
void op_format_print() {
  clear_switch(switch_format_procedure);
  clear_switch(switch_say_to_screen);
}
