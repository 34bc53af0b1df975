// Key scripts: the headless key-script reader, and, when the script is well
// formed, its keys given to a form and the other keyboard waits of a program
// (programs/keys.prg). The same bytes also go through the terminal's key
// decoder, which reads what a terminal sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/keydecode.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> records = fuzz::small_data_file({"alpha", "beta"});
  std::vector<platform::RawKey> decoded;
  for (bool utf8 : {true, false}) {
    platform::KeyDecoder decoder(utf8);
    decoder.feed(data, size, decoded);
    decoder.expire(decoded);
  }

  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<platform::ScriptKey> keys;
  std::string error;
  if (!platform::parse_key_script(script, keys, error)) return 0;
  fuzz::Files files = fuzz::harness_program("keys");
  files["FUZZ.DBF"] = records;
  fuzz::run(files, script);
  return 0;
}
