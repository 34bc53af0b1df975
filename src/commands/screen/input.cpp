// INPUT (opcode 64), ACCEPT (24) and WAIT (42): input line by line or key
// by key outside the full-screen forms. What is typed is echoed through the
// output devices, so it reaches the printer and the alternate file too.
#include "commands/screen/input.h"

#include <cstring>

#include "commands/opcode_handlers.h"
#include "commands/run_compiled.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/control.h"
#include "memvars/variables.h"
#include "platform/system.h"
#include "values/compiler.h"
#include "values/stack.h"

namespace {

// 254 typed characters and the terminator, with a byte to spare.
constexpr int line_buffer_size = 256;
constexpr int line_limit = 254;
char line[line_buffer_size];

// Takes the last echoed character back: blanked on the screen, an
// underscore on paper and in the alternate file.
void erase_last() {
  if (test_switch(switch_console)) screen_backspace();
  if (test_switch(switch_printer)) platform::printer_out('_');
  if (test_switch(switch_alternate) && output.alternate_handle != -1) alternate_sink('_');
}

void read_line() {
  int n = 0;
  for (;;) {
    KeyPress press = read_key_press();
    uint8_t k = press.character && press.code >= 0x80 ? 0x20 : press.code;  // see default
    switch (k) {
      case key::enter:
      case key::ctrl_r:
        put_char(0x0D);  // a carriage return without a line feed
        line[n] = 0;
        return;
      case key::rubout:
      case key::ctrl_h:
        if (n > 0) {
          erase_last();
          --n;
        }
        break;
      case key::esc:
        if (test_switch(switch_escape)) confirm_escape();
        new_line();
        put_char(':');
        n = 0;
        break;
      case key::ctrl_p:
        toggle_printer();
        break;
      case key::ctrl_x:
      case key::ctrl_u:
        while (n > 0) {
          keyboard_check();
          erase_last();
          --n;
        }
        break;
      default:
        if (n == line_limit) {
          screen_put(0x07);  // the bell on the screen, whatever switch 0 says
        } else if (k >= 0x20 && k < 0x7F) {
          // A character of the PC character set above 0x7F (é) is taken as
          // typed; a special key's code is not a character.
          line[n++] = static_cast<char>(press.code);
          put_char(press.code);
        }
        break;
    }
  }
}

void syntax_message() {
  new_line();
  print_text("Syntax Error !! Please enter again ");
  new_line();
}

enum class Mode { expression, text };

// INPUT and ACCEPT: the name (cut to 10 characters), then the prompt when
// the operand says there is one.
void input_command(Mode mode) {
  new_line();
  char name[variable_name_length + 1];
  std::strncpy(name, pop_name(), variable_name_length);
  name[variable_name_length] = 0;
  if (interp.operand != 0) {
    int prompt = pop_value();
    if (type_of(prompt) != 'C') raise_error(err_text_expected);
    print_text(value_text(prompt));
  }
  for (;;) {
    put_char(':');
    read_line();
    if (mode == Mode::text) {
      push_character(line[0] ? line : " ");
      store_variable(pop_value(), name);
      return;
    }
    if (compile_expression(line)) {
      syntax_message();
      continue;
    }
    run_compiled();
    int result = pop_value();
    char type = type_of(result);
    if (type == 'X' || type == 'U') {
      syntax_message();
      continue;
    }
    store_variable(result, name);
    return;
  }
}

}  // namespace

const char* read_input_line() {
  read_line();
  return line;
}

// 64: INPUT [prompt] TO name: the answer is an expression ("12.5", "'text'"
// and ".T." give their own types).
void op_input() {
  input_command(Mode::expression);
}

// 24: ACCEPT [prompt] TO name: the answer as typed.
void op_accept() {
  input_command(Mode::text);
}

// 42: WAIT [TO names]: one key; special keys keep their codes, control
// characters become a blank.
void op_wait() {
  uint8_t k;
  for (;;) {
    new_line();
    print_text("Waiting ");
    k = wait_key();
    if (k != key::esc || !test_switch(switch_escape)) break;
    confirm_escape();
  }
  if (k < 0x20) k = ' ';
  if (interp.operand == 0) return;
  put_char(k);
  char text[2] = {static_cast<char>(k), 0};
  push_character(text);
  int value = pop_value();
  for (int i = 0; i < interp.operand; ++i) store_variable(value, pop_name());
}
