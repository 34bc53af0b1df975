// TODO(work areas): stand-ins until the work areas exist: no record, at end
// of file. The engineer who builds record access deletes this file and
// defines these in the work-area code.
#include "database/workarea.h"

bool area_at_eof() {
  return true;
}
uint32_t area_record_number() {
  return 0;
}
bool area_record_deleted() {
  return false;
}
