// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_binary() {
  not_built("BINOP");
}  // 16: binary operator: bits 3-5 group, 0-2 variant, 6 macro after join
void op_function() {
  not_built("FUNC");
}  // 17: unary operator or function 0 to 11
void op_deleted_mark() {
  not_built("DELETED");
}  // 114: * function: .T. when the current record is deleted
void op_record_number() {
  not_built("RECNO");
}  // 115: # function: push the current record number
void op_substring() {
  not_built("SUBSTR");
}  // 116: $( string, start, length )
void op_eof() {
  not_built("EOF");
}  // 117: EOF: push the end-of-file flag of the selected work area
void op_str() {
  not_built("STR");
}  // 118: STR( number, length, decimals )
