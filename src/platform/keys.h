// Names of keys and their PC character and scan codes, shared by the key
// script reader and the terminal key decoder.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

// Scan code of a letter key ('A' to 'Z', either case), 0 for other characters.
uint8_t letter_scan(char c);

// The key named NAME as written in a key script without braces ("ESC", "F1",
// "CTRL-A", "ALT-X", "SHIFT-F3", ...); false for an unknown name.
bool key_by_name(const std::string& name, RawKey& key);

// The raw key an ordinary character byte produces.
RawKey key_for_char(uint8_t c);

struct ScriptKey {
  RawKey key;
  bool tilde = false;  // seen by the next non-waiting poll instead of a waiting read
};

// Parses a key script: each byte is a key, a newline is Enter, {NAME} names a
// special key, {{ is a brace, and {~NAME} or {~x} marks a key for polls.
// On a malformed script returns false and describes the fault in error.
bool parse_key_script(const std::string& text, std::vector<ScriptKey>& keys, std::string& error);

}  // namespace platform
