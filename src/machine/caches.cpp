/*
 * Holds six buffers per cache, searched by tag in recency order; a miss reads the page or window
 * into the least recently used buffer, and every hit or load moves it to the front. fill_caches
 * sets the handles, tags and order the rest rely on.
 */
#include "machine/caches.h"

#include <cstring>

#include "core/errors.h"
#include "core/run_state.h"
#include "platform/files.h"

CodeCache code_cache;
TextCache text_cache;

void move_to_front(uint8_t (&order)[cache_entries], int i) {
  uint8_t b = order[i];
  for (int k = i; k > 0; --k) order[k] = order[k - 1];
  order[0] = b;
}

namespace {

template <typename Cache>
int find_entry(const Cache& c, uint16_t tag) {
  // Returns the position within order[], not the buffer number, so callers can pass it straight to
  // move_to_front.
  for (int i = 0; i < cache_entries; ++i)
    if (c.tag[c.order[i]] == tag) return i;
  return -1;
}

// Loads `bytes` bytes from `offset` into the least recently used buffer
// (the bytes the file lacks set to `fill`), whose position in order[] is
// the last.
template <typename Cache>
void load_entry(Cache& c, uint16_t tag, uint32_t offset, unsigned bytes, uint8_t fill) {
  int b = c.order[cache_entries - 1];
  // Until the read succeeds the buffer belongs to no page: an error below
  // must not leave it tagged with bytes it does not hold.
  c.tag[b] = empty_tag;
  if (platform::file_seek(c.handle, offset) == -1) raise_error(err_seek, "OVERLAY");
  if (platform::file_read(c.handle, c.buffer[b], bytes, fill) == -1)
    raise_error(err_read, "OVERLAY");
  c.tag[b] = tag;
  ++c.reads;
}

}  // namespace

void locate() {
  // A page holds 512 instructions of 3 bytes: counter 1030 gives page 2 and instruction 6, which
  // starts 18 bytes into the buffer.
  uint16_t page = static_cast<uint16_t>(interp.counter >> 9);
  int i = find_entry(code_cache, page);
  if (i < 0) {
    load_entry(code_cache, page, uint32_t{page} * page_bytes, page_bytes, code_fill);
    // load_entry filled the buffer at the last position of order[], so that position is the one
    // moved to the front.
    i = cache_entries - 1;
  }
  if (i > 0) move_to_front(code_cache.order, i);
  interp.ip = code_cache.buffer[code_cache.order[0]] + (interp.counter & 511) * 3;
}

const uint8_t* fetch_text(uint32_t address) {
  // Address 0x1A05 gives window 3, and the item starts at offset 0x205 inside that window's
  // buffer.
  uint16_t window = static_cast<uint16_t>((address >> 11) & 0x1FF);
  int i = find_entry(text_cache, window);
  if (i < 0) {
    load_entry(text_cache, window, uint32_t{window} * window_bytes, window_read, 0);
    i = cache_entries - 1;
  }
  if (i > 0) move_to_front(text_cache.order, i);
  return text_cache.buffer[text_cache.order[0]] + (address & 2047);
}

const uint8_t* resident_text(uint32_t address) {
  uint16_t window = static_cast<uint16_t>((address >> 11) & 0x1FF);
  int i = find_entry(text_cache, window);
  if (i < 0) return nullptr;
  if (i > 0) move_to_front(text_cache.order, i);
  return text_cache.buffer[text_cache.order[0]] + (address & 2047);
}

int fill_caches(int code_handle, int text_handle) {
  code_cache.handle = code_handle;
  text_cache.handle = text_handle;
  // Zeroing keeps each buffer's extra final byte at 0, along with whatever a short read leaves
  // unfilled.
  std::memset(text_cache.buffer, 0, sizeof text_cache.buffer);
  if (platform::file_read(code_handle, code_cache.buffer, sizeof code_cache.buffer, code_fill) ==
      -1)
    return 1;
  if (platform::file_read(text_handle, text_cache.buffer[0], window_read) == -1) return 2;
  for (int i = 0; i < cache_entries; ++i) {
    // The first read filled the six code buffers with pages 0 to 5 in order, while only text
    // window 0 was read.
    code_cache.tag[i] = static_cast<uint16_t>(i);
    code_cache.order[i] = static_cast<uint8_t>(i);
    text_cache.tag[i] = i == 0 ? 0 : empty_tag;
    text_cache.order[i] = static_cast<uint8_t>(i);
  }
  interp.ip = code_cache.buffer[0];
  return 0;
}
