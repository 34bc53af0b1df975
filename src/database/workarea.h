// Work areas: the two open databases and their record positions.
#pragma once

// Closes the database and index files of both work areas (the selected one
// first) and leaves the selection as it was.
void close_all_databases();
