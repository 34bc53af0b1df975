// The macro instructions and the end-of-text substitution of joined strings.
#include "values/macro.h"

#include <cstring>
#include <string>

#include "machine/errors.h"
#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "memvars/variables.h"
#include "values/compiler.h"
#include "values/stack.h"

namespace {

// Substitutions since the last call that found nothing to substitute.
int substitution_run = 0;

// The upper-cased copy of a name of at most 10 characters.
void upper_name(const char* text, char* out) {
  int i = 0;
  for (; text[i] && i < variable_name_length; ++i)
    out[i] = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
  out[i] = 0;
}

}  // namespace

bool substitute_at_end() {
  int pos = pop_value();
  char* text = value_text(pos);
  char* amp = std::strrchr(text, '&');
  char name[variable_name_length + 1];
  int index = -1;
  if (amp && std::strlen(amp + 1) <= variable_name_length) {
    upper_name(amp + 1, name);
    index = find_variable(name);
  }
  if (index < 0) {
    repush(pos);
    substitution_run = 0;
    return false;
  }
  uint8_t value[stored_value_limit + 1];
  int len = stored_value(index, value);
  if (value[0] != 'C') {
    substitution_run = 0;
    raise_error(9, name);
  }
  if (++substitution_run > macro_substitution_limit) {
    substitution_run = 0;
    raise_error(err_macro_loop, std::string(" : macro refers to itself : &") + name);
  }
  // The value replaces the "&" and the name, which are the end of the text.
  vstack.top = pos + static_cast<int>(amp - text) - 1;
  for (int i = 1; i < len; ++i) push_byte(value[i]);
  end_value();
  return true;
}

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
    upper_name(text, name);
    int index = find_variable(name);
    if (index >= 0) {
      uint8_t value[stored_value_limit + 1];
      stored_value(index, value);
      if (value[0] != 'C') raise_error(9, name);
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
