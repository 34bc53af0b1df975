// Upper-casing as the system does it everywhere: only the ASCII letters a to
// z change; every other byte (the PC's accented letters included) stays as
// it is, whatever the host's locale says.
#pragma once

#include <cstdint>
#include <string>

inline char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline uint8_t ascii_upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Upper-cases a terminated text in place.
inline void upper_case(char* text) {
  for (; *text; ++text) *text = ascii_upper(*text);
}

inline std::string upper_cased(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}
