// Placeholder until memory files land.
#include "memvars/packed.h"

#include "machine/errors.h"

void pack_number(uint8_t*) {
  not_built("packed numbers");
}
void unpack_number(const uint8_t*, int) {
  not_built("packed numbers");
}
