// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_macro() {
  not_built("MACRO");
}  // 55: & macro in an expression: pop the text, compile and evaluate it
void op_macro_name() {
  not_built("MACRONAME");
}  // 125: macro substitution of a name (&name inside text)
