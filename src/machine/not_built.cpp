// Commands this version does not carry out yet. Each stops the program with
// error 25 naming the command, so that a program using one ends clearly.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_load() {
  not_built("LOAD");
}  // 49: LOAD a .HEX file into user memory
void op_set_call() {
  not_built("SETCALL");
}  // 74: SET CALL TO address: pop the address
void op_call() {
  not_built("CALL");
}  // 90: CALL [WITH variable]
void op_poke() {
  not_built("POKE");
}  // 101: POKE address, values: number of values + 1
void op_peek() {
  not_built("PEEK");
}  // 102: PEEK(): pop the address, push the byte
