// Work areas: the two open databases and their record positions.
#pragma once

#include <cstdint>

// Closes the database and index files of both work areas (the selected one
// first) and leaves the selection as it was.
void close_all_databases();

// The selected work area's record state, for EOF, # and *: the end-of-file
// flag, the current record number and whether the current record carries
// the deletion mark.
bool area_at_eof();
uint32_t area_record_number();
bool area_record_deleted();
