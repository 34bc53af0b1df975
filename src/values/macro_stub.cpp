// TODO(memory variables): stand-in until the variable table exists; the
// engineer who builds substitute_at_end deletes this file.
#include "values/macro.h"

bool substitute_at_end() {
  return false;
}
