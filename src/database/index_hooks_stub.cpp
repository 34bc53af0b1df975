// Placeholders until index files are built: no area ever has its index open,
// so record movement only reaches these through index_open and never does.
#include "database/index_hooks.h"
#include "database/workarea.h"

void open_indexes(WorkArea& wa) {}
void close_indexes(WorkArea& wa) {}
bool index_first(WorkArea& wa, uint32_t& rec) {
  return false;
}
bool index_last(WorkArea& wa, uint32_t& rec) {
  return false;
}
bool index_step(WorkArea& wa, bool forward, uint32_t& rec) {
  return false;
}
void index_goto(WorkArea& wa) {}
void index_append(WorkArea& wa) {}
void index_replace(WorkArea& wa) {
  wa.old_record_saved = false;
}
