/*
 * Maps key names and script text to PC (character, scan code) pairs. parse_key_script walks a
 * script byte by byte: ordinary bytes go through key_for_char and brace names through key_by_name.
 * key_by_name tries the fixed table, then function_key, then the CTRL- and ALT- forms, and
 * letter_scan supplies letter scan codes to all of them.
 */
#include "platform/keys.h"

#include <cctype>
#include <cstdio>

#include "platform/ascii.h"

namespace platform {
namespace {

// A letter's scan code is its row's first code plus its index: 'W' is 0x10 + 1 = 0x11, 'A' is 0x1E
// and 'M' is 0x2C + 6 = 0x32.
const char qwerty_rows[] = "QWERTYUIOP";
const char home_row[] = "ASDFGHJKL";
const char bottom_row[] = "ZXCVBNM";

struct NamedKey {
  const char* name;
  uint8_t ch;
  uint8_t scan;
};

// Matched in full after upper-casing; ch 0 marks a key with no character.
const NamedKey named_keys[] = {
    {"ESC", 27, 0x01},       {"ENTER", 13, 0x1C},    {"TAB", 9, 0x0F},
    {"SHIFT-TAB", 0, 0x0F},  {"BS", 8, 0x0E},        {"DEL", 0, 0x53},
    {"INS", 0, 0x52},        {"HOME", 0, 0x47},      {"END", 0, 0x4F},
    {"PGUP", 0, 0x49},       {"PGDN", 0, 0x51},      {"UP", 0, 0x48},
    {"DOWN", 0, 0x50},       {"LEFT", 0, 0x4B},      {"RIGHT", 0, 0x4D},
    {"CTRL-HOME", 0, 0x77},  {"CTRL-END", 0, 0x75},  {"CTRL-LEFT", 0, 0x73},
    {"CTRL-RIGHT", 0, 0x74}, {"CTRL-PGUP", 0, 0x84}, {"CTRL-PGDN", 0, 0x76},
    {"CTRL-PRTSC", 0, 0x72}, {"ALT-MINUS", 0, 0x82}, {"ALT-EQUALS", 0, 0x83},
    {"NUL", 0, 0x00},        {"SPACE", ' ', 0x39},
};

bool function_key(const std::string& name, RawKey& key) {
  struct Prefix {
    const char* text;
    uint8_t first_scan;
  };
  // Each modifier's F1 code; Fn is that plus n - 1, so F10 is 0x3B + 9 = 0x44 and SHIFT-F3 is 0x54
  // + 2 = 0x56.
  const Prefix prefixes[] = {{"F", 0x3B}, {"SHIFT-F", 0x54}, {"CTRL-F", 0x5E}, {"ALT-F", 0x68}};
  for (const Prefix& p : prefixes) {
    std::string t = p.text;
    if (name.size() <= t.size() || name.compare(0, t.size(), t) != 0) continue;
    std::string digits = name.substr(t.size());
    // One or two digits from 1 to 10: "F01" is taken as F1, while "F0" and "F11" are rejected.
    if (digits.size() > 2 || !std::isdigit(static_cast<unsigned char>(digits[0]))) continue;
    if (digits.size() == 2 && !std::isdigit(static_cast<unsigned char>(digits[1]))) continue;
    int n = std::stoi(digits);
    if (n < 1 || n > 10) continue;
    key = RawKey{0, static_cast<uint8_t>(p.first_scan + n - 1)};
    return true;
  }
  return false;
}

}  // namespace

uint8_t letter_scan(char c) {
  char u = ascii_upper(c);
  for (int i = 0; qwerty_rows[i]; ++i)
    if (qwerty_rows[i] == u) return static_cast<uint8_t>(0x10 + i);
  for (int i = 0; home_row[i]; ++i)
    if (home_row[i] == u) return static_cast<uint8_t>(0x1E + i);
  for (int i = 0; bottom_row[i]; ++i)
    if (bottom_row[i] == u) return static_cast<uint8_t>(0x2C + i);
  return 0;
}

RawKey key_for_char(uint8_t c) {
  // Both LF and CR give Enter; any other byte is its own character, with a scan code only for
  // letters, so '5' gets 0.
  if (c == '\n' || c == '\r') return RawKey{13, 0x1C};
  return RawKey{c, letter_scan(static_cast<char>(c))};
}

bool key_by_name(const std::string& raw_name, RawKey& key) {
  std::string name = upper_cased(raw_name);
  for (const NamedKey& k : named_keys) {
    if (name == k.name) {
      key = RawKey{k.ch, k.scan};
      return true;
    }
  }
  if (function_key(name, key)) return true;
  if (name.size() == 6 && name.compare(0, 5, "CTRL-") == 0 &&
      std::isalpha(static_cast<unsigned char>(name[5]))) {
    // The name is upper-cased, so this is the control code 1 to 26 (CTRL-C gives 3) with the
    // letter's scan code.
    key = RawKey{static_cast<uint8_t>(name[5] - 'A' + 1), letter_scan(name[5])};
    return true;
  }
  if (name.size() == 5 && name.compare(0, 4, "ALT-") == 0) {
    char c = name[4];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      key = RawKey{0, letter_scan(c)};
      return true;
    }
    // ALT-0 follows ALT-9: ALT-1 to ALT-9 are 0x78 to 0x80 (ALT-5 is 0x7C) and ALT-0 is 0x81.
    if (c == '0') {
      key = RawKey{0, 0x81};
      return true;
    }
    if (c >= '1' && c <= '9') {
      key = RawKey{0, static_cast<uint8_t>(0x78 + (c - '1'))};
      return true;
    }
  }
  return false;
}

bool parse_key_script(const std::string& text, std::vector<ScriptKey>& keys, std::string& error) {
  keys.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one Enter
    if (c != '{') {
      keys.push_back(ScriptKey{key_for_char(c), false});
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      keys.push_back(ScriptKey{key_for_char('{'), false});
      ++i;
      continue;
    }
    // The name runs to the first '}', so "{}}" is an empty name; a '}' outside braces is an
    // ordinary key.
    size_t close = text.find('}', i + 1);
    if (close == std::string::npos) {
      error = "unclosed { at byte " + std::to_string(i);
      return false;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    ScriptKey sk;
    if (!name.empty() && name[0] == '~') {
      sk.tilde = true;
      name = name.substr(1);
    }
    // A one-byte name is that character without case folding ({a} gives 'a'); an empty one, as in
    // {} or {~}, is an unknown key.
    if (name.size() == 1) {
      sk.key = key_for_char(static_cast<unsigned char>(name[0]));
    } else if (!key_by_name(name, sk.key)) {
      // The message quotes the name as written, tilde included; keys keeps what was parsed before
      // the fault.
      error = "unknown key {" + text.substr(i + 1, close - i - 1) + "}";
      return false;
    }
    keys.push_back(sk);
    i = close;
  }
  return true;
}

}  // namespace platform
