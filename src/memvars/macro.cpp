// The macro instructions and the end-of-text substitution of joined strings.
#include "memvars/macro.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/opcodes.h"
#include "core/run_state.h"
#include "memvars/variables.h"
#include "values/compiler.h"
#include "values/stack.h"

namespace {

// Substitutions since the last call that found nothing to substitute.
int substitution_run = 0;

}  // namespace

bool substitute_at_end() {
  int pos = pop_value();
  char* text = value_text(pos);
  char* amp = std::strrchr(text, '&');
  char name[variable_name_length + 1];
  int index = -1;
  if (amp && std::strlen(amp + 1) <= variable_name_length) {
    copy_name(amp + 1, name);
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
    raise_error(err_macro_not_text, name);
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
