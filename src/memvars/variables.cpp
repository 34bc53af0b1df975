// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_push_name() {
  not_built("PUSHNAME");
}  // 6: pop a name, push its value (0 none, 1 P., 2 S., 3 M.)
void op_store() {
  not_built("STORE");
}  // 9: STORE: pop the value, then the given number of names
void op_release_all() {
  not_built("RELALL");
}  // 50: RELEASE ALL (0 all, 1 LIKE, 2 EXCEPT)
void op_release() {
  not_built("RELEASE");
}  // 51: RELEASE variables: pop the given number of names

#include "memvars/variables.h"

void clear_variables() {}
