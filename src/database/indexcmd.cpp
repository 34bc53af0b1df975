// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_replace_end() {
  not_built("REPLEND");
}  // 25: after REPLACE: update the index files
void op_reindex() {
  not_built("REINDEX");
}  // 53: REINDEX
void op_index_on() {
  not_built("INDEXON");
}  // 59: INDEX ON ... TO
void op_find() {
  not_built("FIND");
}  // 63: FIND: pop the key
void op_set_index() {
  not_built("SETINDEX");
}  // 81: SET INDEX TO: pop the given number of index names
