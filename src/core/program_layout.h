// The division of the program files into the pieces the run-time reads at
// once: code pages of the OV1 file, text windows of the OV2 file (the caches
// in machine/caches.h). The assembler and the compiler place constants so
// that none crosses the end of a window's read.
#pragma once

inline constexpr int page_instructions = 512;
inline constexpr int page_bytes = page_instructions * 3;  // 1536
inline constexpr int window_bytes = 2048;
inline constexpr int window_read = 2304;  // window plus 256-byte overhang
