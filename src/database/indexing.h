// Index files, 3 of 4: maintenance (indexing). The tree is ndx, the keys
// index_keys, the commands commands/data/index.cpp.
//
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
// Writes back and closes the master index when it is open (closing the
// area: USE, CLEAR, the end of the program); the names stay in their slots.
void index_close(WorkArea& wa);

// Record movement and maintenance through the master index; the work-area
// code calls these while wa.index_open is set. Record numbers are
// 1 .. record_count.
// GO TOP / GO BOTTOM through the index: the record of the first / last key,
// which becomes the index's current key. False when the index has no key.
bool index_first(WorkArea& wa, uint32_t& rec);
bool index_last(WorkArea& wa, uint32_t& rec);
// SKIP through the index: the record of the next (forward) or previous key.
// False at the end (or the beginning) of the index, which then stays on its
// last (first) key; the caller sets at_eof or at_bof.
bool index_step(WorkArea& wa, bool forward, uint32_t& rec);
// GOTO: positions the index on the current record (wa.record_number, already
// in the window) by building its key and searching for key and record
// number; error 58 when it is missing.
void index_goto(WorkArea& wa);

// APPEND BLANK, after the blank record became current: inserts its key into
// every listed index.
void index_append(WorkArea& wa);
// After a command replaced fields of the current record (REPLACE end, READ):
// updates every listed index whose key holds one of the replaced fields
// (wa.replaced_fields, field_was_replaced); the record as it was before is
// wa.old_record. Ends by clearing wa.old_record_saved.
void index_replace(WorkArea& wa);

// The key of the current record into the master's search key.
void build_current_key(WorkArea& wa);

// After APPEND (replaced false) or REPLACE/READ (replaced true) on the
// current record: every listed index gets the record's new key. Clears
// old_record_saved.
void maintain_indexes(WorkArea& wa, bool replaced);

// Marks every listed index of the area stale (ndx_mark_stale), the open
// master included, before a command changes the data they describe without
// them; the command ends by building them all again
// (rebuild_listed_indexes). A stop in between leaves the indexes refused
// as damaged, never trusted with keys from before the change.
void mark_indexes_stale(WorkArea& wa);

// Builds every listed index of the current area again from the key
// expression in its file, opens the master and goes to the top. The master
// must be closed.
void rebuild_listed_indexes();

// Builds the index named in slot 0 from every record of the current area,
// its key expression being text (the header keeps it as given). Leaves the
// index closed.
void build_index(const char* text);
