// The macro instructions: & in an expression (55) and &name inside text (125).
#include "memvars/macro.h"

#include <cstring>

#include "commands/opcode_handlers.h"
#include "commands/run_compiled.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "memvars/variables.h"
#include "values/compiler.h"
#include "values/stack.h"

// 55: pop the text of a macro, compile it and evaluate it; the invalid value
// when it does not compile (an undefined variable's empty text does not).
void op_macro() {
  int pos = pop_value();
  if (compile_expression(value_text(pos)))
    push_invalid();
  else
    run_compiled();
}

// 125: "&name" inside text: the variable's value when the name is a
// variable, else the text as written ("&" and the name, and the "." that
// followed it when the operand is not 0).
void op_macro_name() {
  int pos = pop_value();
  char* text = value_text(pos);
  int len = static_cast<int>(std::strlen(text));
  if (len <= variable_name_length) {
    char name[variable_name_length + 1];
    copy_name(text, name);
    int index = find_variable(name);
    if (index >= 0) {
      uint8_t value[stored_value_limit + 1];
      stored_value(index, value);
      if (value[0] != 'C') raise_error(err_macro_not_text, name);
      push_variable(name);
      return;
    }
  }
  std::memmove(text + 1, text, len);
  text[0] = '&';
  vstack.area[pos - 1] = 'C';
  vstack.top = pos + len;
  if (interp.operand != 0) push_byte('.');
  end_value();
}
