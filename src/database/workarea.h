// Work areas: the two open databases and their record positions.
#pragma once

#include <cstdint>

// Closes the database and index files of both work areas (the selected one
// first) and leaves the selection as it was.
void close_all_databases();

// The work area that commands act on (0 PRIMARY, 1 SECONDARY).
extern int current_area;
// Pushes the value of the field name (upper case, at most 10 characters) of
// the current record of area and returns true when that area has a database
// in use with such a field; otherwise pushes nothing and returns false.
bool push_field(int area, const char* name);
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
