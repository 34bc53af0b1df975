// Stand-ins for the work-area selection until the work areas exist: no area
// ever has a database open. The engineer who builds the work areas deletes
// this file and defines these in the work-area code.
#include "database/workarea.h"
#include "machine/errors.h"

void select_area(int area) {
  current_area = area & 1;
}

bool area_in_use(int) {
  return false;
}

void require_open() {
  if (!area_in_use(current_area)) raise_error(60 + current_area);
}
