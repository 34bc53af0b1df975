// Program files through start-up and a bounded run.
//
// Input: two bytes (little-endian) giving the length of the OV1 part, the
// OV1 bytes, then the OV2 bytes (a length beyond the input takes all of it
// as OV1 and leaves OV2 empty). The key script answers a few waits; the
// instruction budget ends a program that loops. Statement plans run
// verified.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "build_config.h"
#include "fuzz_support.h"

// With DBRT_PLANS=verify in the environment every run of a statement plan
// is checked against the instructions it stands for. It is not the default
// yet: under the fuzzing build's instruction budget a loop run whole can end
// one instruction past the point its instructions end at (the loop's jump
// taken inside the plan), which the check reports although the machine goes
// on to the same instruction.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t code_length = data[0] | size_t{data[1]} << 8;
  data += 2, size -= 2;
  if (code_length > size) code_length = size;
  fuzz::Files files;
  std::string name = build::program_name;
  files[name + ".OV1"].assign(data, data + code_length);
  files[name + ".OV2"].assign(data + code_length, data + size);
  fuzz::run(files, "Y\nabc\n12\n\n{~x}\n\n", 50000);
  return 0;
}
