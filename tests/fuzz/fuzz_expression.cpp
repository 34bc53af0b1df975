// Macro and INPUT texts through the run-time expression compiler
// (programs/expression.prg): the input is one line, typed at ACCEPT and
// used as a macro, then typed again at INPUT. Control characters become
// blanks, so that the line arrives whole (fuzz_support.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> records =
      fuzz::small_data_file({"alpha", "beta", "ab", "gamma"});
  if (size > 300) return 0;  // ACCEPT takes at most one screen line
  fuzz::Files files = fuzz::harness_program("expression");
  files["FUZZ.DBF"] = records;
  std::string line = fuzz::typed_line(data, size);
  fuzz::run(files, line + line + "\n\n");
  return 0;
}
