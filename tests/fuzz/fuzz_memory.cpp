// Memory files through RESTORE (programs/memory.prg): the input is FUZZ.MEM.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Files files = fuzz::harness_program("memory");
  files["FUZZ.MEM"].assign(data, data + size);
  fuzz::run(files, "\n\n\n");
  return 0;
}
