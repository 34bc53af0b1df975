// Stand-in for the field lookup until the work areas open databases: no area
// has a database in use, so no name is ever a field. Replaced by the work
// area code (delete this file then).
#include "database/workarea.h"

int current_area = 0;
bool push_field(int, const char*) {
  return false;
}
