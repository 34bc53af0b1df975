// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_fill() {
  not_built("FILL");
}  // 41: send 0xFF to each selected device, repeated
void op_set_to() {
  not_built("SETTO");
}  // 78: SET ... TO: 0 ALTERNATE, 1 DATE, 2 HEADING, 3 HEADING cleared, 4 DATE cleared
