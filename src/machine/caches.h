// The code and text page caches over the two program files.
//
// OV1 (code): 3-byte instructions, no header; a page is 512 instructions
// (1536 bytes), page p at byte offset p x 1536.
// OV2 (texts): constant images addressed by a 20-bit byte offset; a window is
// 2048 bytes, window w read as the 2304 bytes from offset w x 2048, so every
// item that starts in a window can be read from that window's buffer alone.
//
// Bytes the program files do not hold (a cut-off or damaged file, the tail
// of a partial last page or window) never read as another page's bytes: in
// the code cache they read as code_fill, an unassigned opcode, so the run
// stops with error 25 at the first instruction the file lacks; in the text
// cache they read as 0, so an item cut by the end of the file ends there.
//
// Both caches keep six buffers and replace the least recently used one.
// Invariant: order[] is a permutation of 0 to 5 (most recent first), and no
// two buffers carry the same tag (except several empty tags in the text cache).
#pragma once

#include <cstdint>

#include "core/opcodes.h"
#include "core/program_layout.h"

inline constexpr int cache_entries = 6;
inline constexpr uint16_t empty_tag = 0xFFFF;
inline constexpr uint8_t code_fill = opcode_UNUSED1;

struct CodeCache {
  uint8_t buffer[cache_entries][page_bytes];
  uint16_t tag[cache_entries];
  uint8_t order[cache_entries];
  int handle = -1;
  long reads = 0;  // pages read from the file, for tests and benchmarks
};

struct TextCache {
  // One byte beyond the window read stays 0, so that an item of a damaged
  // text file that lacks its terminator still ends inside its buffer.
  uint8_t buffer[cache_entries][window_read + 1];
  uint16_t tag[cache_entries];
  uint8_t order[cache_entries];
  int handle = -1;
  long reads = 0;
};

extern CodeCache code_cache;
extern TextCache text_cache;

// Makes the page of interp.counter resident and points interp.ip at it.
void locate();

// The first byte of the OV2 item at a 20-bit text address, inside a resident
// buffer; valid until the next fetch_text that has to load a window.
const uint8_t* fetch_text(uint32_t address);

// fetch_text for an item whose window is resident, using the cache exactly
// as fetch_text does; nullptr, with the cache untouched, when the window
// would have to be read.
const uint8_t* resident_text(uint32_t address);
// The window a text address lies in, and the most recently used window:
// asking for a text of that window changes nothing in the cache.
inline uint16_t text_window(uint32_t address) {
  return (address >> 11) & 0x1FF;
}
inline uint16_t most_recent_text_window() {
  return text_cache.tag[text_cache.order[0]];
}
// True when resident_text(address) would find the window and has been
// asked; the most recent window is answered without a call.
inline bool touch_resident_text(uint32_t address) {
  if (most_recent_text_window() == text_window(address)) return true;
  return resident_text(address) != nullptr;
}

// Fills both caches from freshly opened files, as start-up does. Returns 0,
// or 1 when the code file read failed and 2 when the text file read failed.
int fill_caches(int code_handle, int text_handle);

// Moves the entry at position i of order[] to the front (shared by both caches).
void move_to_front(uint8_t (&order)[cache_entries], int i);
