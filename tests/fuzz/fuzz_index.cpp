// Index files through USE ... INDEX, FIND and SKIP (programs/index.prg): the
// input is FUZZ.NDX, beside a data file whose fields its key may name
// (NAME C 8, NUM N 6 2, OK L 1).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> records = fuzz::small_data_file(
      {"delta", "alpha", "ab", "gamma", "abc", "beta", "omega", "ab", "pi", "zulu"});
  fuzz::Files files = fuzz::harness_program("index");
  files["FUZZ.DBF"] = records;
  files["FUZZ.NDX"].assign(data, data + size);
  fuzz::run(files, "\n\n\n");
  return 0;
}
