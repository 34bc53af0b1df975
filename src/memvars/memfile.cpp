// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_restore() {
  not_built("RESTORE");
}  // 96: RESTORE FROM file (0 replace, otherwise ADDITIVE)
void op_save() {
  not_built("SAVE");
}  // 100: SAVE TO file (0 all, 1 LIKE, 2 EXCEPT)
void op_display_memory() {
  not_built("DISPMEM");
}  // 104: DISPLAY MEMORY
