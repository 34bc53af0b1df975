// Stand-ins for the work-area selection until the work areas exist: no area
// ever has a database open. The database engine replaces this file.
#include "database/workarea.h"
#include "machine/errors.h"

namespace {
int selected = 0;
}

void select_area(int area) {
  selected = area & 1;
}

bool area_in_use(int) {
  return false;
}

void require_open() {
  if (!area_in_use(selected)) raise_error(60 + selected);
}
