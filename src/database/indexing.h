// The index side of work areas 0 and 1: the master index (the file named in
// slot 0 of the area's index names), its key items, the maintenance of every
// listed index after APPEND and REPLACE, and the building of a new index.
//
// Only the master is open while commands run. Maintenance opens each further
// listed index in turn as master, updates it and closes it again.
#pragma once

#include "database/index_keys.h"
#include "database/ndx.h"
#include "database/workarea.h"

struct AreaIndex {
  IndexTree tree;
  KeyList keys;
};

// Areas 0 and 1; the scratch area never has an index.
extern AreaIndex area_indexes[2];

AreaIndex& index_of(WorkArea& wa);

// Opens the file named in slot 0 as the area's master index and compiles its
// key for the area's fields (errors 49, 51, 59, damaged index).
void index_open(WorkArea& wa);
// Writes back and closes the master index when it is open.
void index_close(WorkArea& wa);

// The key of the current record into the master's search key.
void build_current_key(WorkArea& wa);

// After APPEND (replaced false) or REPLACE/READ (replaced true) on the
// current record: every listed index gets the record's new key. Clears
// old_record_saved.
void maintain_indexes(WorkArea& wa, bool replaced);

// Builds the index named in slot 0 from every record of the current area,
// its key expression being text (the header keeps it as given). Leaves the
// index closed.
void build_index(const char* text);
