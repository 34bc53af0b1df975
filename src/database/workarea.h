// Work areas: the two open databases and their record positions.
#pragma once

// Closes the database and index files of both work areas (the selected one
// first) and leaves the selection as it was.
void close_all_databases();

// Makes area (0 PRIMARY, 1 SECONDARY) the selected work area.
void select_area(int area);
// True when a database is open in the area.
bool area_in_use(int area);
// Error 60 or 61 (no text) when the selected area has no database open.
void require_open();
