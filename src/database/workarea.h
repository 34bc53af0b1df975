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

// Makes area (0 PRIMARY, 1 SECONDARY) the selected work area.
void select_area(int area);
// True when a database is open in the area.
bool area_in_use(int area);
// Error 60 or 61 (no text) when the selected area has no database open.
void require_open();
