// Commands this version does not carry out yet. Each stops the program with
// error 25 naming the command, so that a program using one ends clearly.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_at() {
  not_built("AT");
}  // 20: @ row, column [SAY ...] [GET ...]: clause bits
void op_accept() {
  not_built("ACCEPT");
}  // 24: ACCEPT: pop the variable name and the prompt (operand 1)
void op_wait() {
  not_built("WAIT");
}  // 42: WAIT [TO variable]
void op_load() {
  not_built("LOAD");
}  // 49: LOAD a .HEX file into user memory
void op_input() {
  not_built("INPUT");
}  // 64: INPUT: pop the variable name and the prompt (operand 1)
void op_set_call() {
  not_built("SETCALL");
}  // 74: SET CALL TO address: pop the address
void op_call() {
  not_built("CALL");
}  // 90: CALL [WITH variable]
void op_read() {
  not_built("READ");
}  // 92: READ
void op_poke() {
  not_built("POKE");
}  // 101: POKE address, values: number of values + 1
void op_peek() {
  not_built("PEEK");
}  // 102: PEEK(): pop the address, push the byte
void op_at_position() {
  not_built("ATPOS");
}  // 106: $ in @ co-ordinates: push the row (0) or column
void op_format_screen() {
  not_built("FMTSCREEN");
}  // 107: SET FORMAT TO SCREEN
void op_format_print() {
  not_built("FMTPRINT");
}  // 108: SET FORMAT TO PRINT
