// 16-bit little-endian numbers inside file images (data file headers, index
// pages, instructions): the one place that says how they are read and written.
#pragma once

#include <cstdint>

inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void put_u16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
