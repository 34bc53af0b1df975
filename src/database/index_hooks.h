// The points where index files plug into record access. The work-area code
// calls these; the index code defines them.
//
// An area "has an index" while wa.index_open is set: its master index (the
// file named in wa.index_names[0]) is open and record movement follows the
// order of its keys. The index code sets and clears index_open itself.
//
// Record numbers are 1 .. record_count.
#pragma once

#include <cstdint>

struct WorkArea;

// USE with index names, after the data file opened: opens the master index
// (slot 0) of the area. The names are already checked to exist.
void open_indexes(WorkArea& wa);
// Closing the area (USE, CLEAR, the end of the program): writes back and
// closes the master index if open; the names stay in their slots.
void close_indexes(WorkArea& wa);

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
