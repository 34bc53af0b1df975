// Data files through USE and a record walk (programs/data.prg): the input is
// FUZZ.DBF.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Files files = fuzz::harness_program("data");
  files["FUZZ.DBF"].assign(data, data + size);
  fuzz::run(files, "\n\n\n");
  return 0;
}
