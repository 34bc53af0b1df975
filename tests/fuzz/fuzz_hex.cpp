// HEX files through LOAD into user memory (programs/hex.prg): the input is
// FUZZ.HEX.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Files files = fuzz::harness_program("hex");
  files["FUZZ.HEX"].assign(data, data + size);
  fuzz::run(files, "\n\n\n");
  return 0;
}
