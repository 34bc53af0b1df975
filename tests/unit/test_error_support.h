// The one helper the unit tests use to see which numbered error a call
// raised.
#pragma once

#include "core/errors.h"

// Runs f and returns the number of the error it raised, 0 when none.
template <class F>
int error_of(F&& f) {
  try {
    f();
  } catch (const NumberedError& e) {
    return e.number;
  }
  return 0;
}
