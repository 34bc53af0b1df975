// The records of an INDEX ON or REINDEX: their keys, their order and the
// tree built from them.
#pragma once

#include <cstdint>

#include "database/indexing.h"

// Puts the pairs of records 1 to count of the current area wa into its
// master index ai, just created and empty: keys computed record by record
// (the keyboard polled every 100 records, as always), sorted, and the tree
// written in one pass. Where that cannot be (too many pages) the pairs are
// inserted one by one. If a key cannot be computed (error 69) or the
// keyboard check ends the run, the exception goes on to build_index, which
// abandons the index and removes its temporary file.
void insert_all_records(WorkArea& wa, AreaIndex& ai, uint32_t count);
