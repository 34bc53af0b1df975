// Writing the tree of a new index in one pass from pairs already in order
// (INDEX ON and REINDEX).
//
// The leaves are written first, left to right, then each level of inner
// nodes above them, each page once and in page order. A level of c nodes is
// shared out as evenly as the capacity allows (leaves hold max_keys pairs,
// inner nodes max_keys + 1 children), so that every node but the root holds
// at least max_keys / 2 keys: with p >= 2 nodes for c > (p - 1) * capacity
// items, the smallest share is at least capacity / 2. The tree is therefore
// sound in every respect the key-by-key insertion keeps (ndx.h), and later
// insertions and deletions work on it as on any other; its pages are fuller
// than after key-by-key insertion, so its bytes differ from such a file.
#include <cstring>

#include "core/errors.h"
#include "database/ndx.h"
#include "platform/files.h"

namespace {

inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Page and largest pair (its place in the order) of each node of the level
// being built; a level is rewritten in place by the level above it.
uint16_t level_page[ndx_bulk_pairs];
uint32_t level_last[ndx_bulk_pairs];

struct PageWriter {
  IndexTree& t;
  uint16_t page;  // the page the next write goes to
  uint8_t image[ndx_page_size];

  uint16_t write() {
    if (platform::file_write(t.handle, image, ndx_page_size) != ndx_page_size)
      raise_error(err_write, t.name);
    ++ndx_io.writes;
    return page++;
  }
};

uint32_t pages_for(uint32_t n, int max_keys) {
  uint32_t c = (n + max_keys - 1) / max_keys;
  uint32_t total = c;
  while (c > 1) {
    c = (c + max_keys) / (max_keys + 1);
    total += c;
  }
  return total;
}

// Item i of a node image: the pair at place k of the order and the child
// right of it.
void put_item(const IndexTree& t, uint8_t* image, int i, const uint8_t* keys, const uint16_t* order,
              uint32_t k, uint16_t right) {
  uint8_t* it = image + 3 + i * t.entry_size;
  put16(it, order[k] + 1u);
  std::memcpy(it + 2, keys + size_t{order[k]} * t.key_length, t.key_length);
  put16(it + 2 + t.key_length, right);
}

}  // namespace

bool ndx_bulk_fits(const IndexTree& t, uint32_t n) {
  return n >= 1 && n <= ndx_bulk_pairs &&
         ndx_next_page(t) + pages_for(n, t.max_keys) - 1 <= 0xFFFEu;
}

void ndx_build_sorted(IndexTree& t, const uint8_t* keys, const uint16_t* order, uint32_t n) {
  const uint32_t m = t.max_keys;
  PageWriter w{t, ndx_next_page(t), {}};
  if (platform::file_seek(t.handle, uint32_t{w.page} * ndx_page_size) < 0)
    raise_error(err_seek, t.name);

  const uint32_t leaves = (n + m - 1) / m;
  for (uint32_t j = 0; j < leaves; ++j) {
    const uint32_t s = uint64_t{j} * n / leaves, e = uint64_t{j + 1} * n / leaves;
    std::memset(w.image, 0, ndx_page_size);
    w.image[0] = static_cast<uint8_t>(e - s);
    for (uint32_t k = s; k < e; ++k) put_item(t, w.image, k - s, keys, order, k, 0);
    level_page[j] = w.write();
    level_last[j] = e - 1;
  }

  for (uint32_t c = leaves; c > 1;) {
    const uint32_t parents = (c + m) / (m + 1);
    for (uint32_t p = 0; p < parents; ++p) {
      // Children s .. e - 1 of this level; p <= s, so the entries read here
      // are not yet overwritten.
      const uint32_t s = uint64_t{p} * c / parents, e = uint64_t{p + 1} * c / parents;
      std::memset(w.image, 0, ndx_page_size);
      w.image[0] = static_cast<uint8_t>(e - s - 1);
      put16(w.image + 1, level_page[s]);
      for (uint32_t i = s; i + 1 < e; ++i)
        put_item(t, w.image, i - s, keys, order, level_last[i], level_page[i + 1]);
      const uint32_t last = level_last[e - 1];
      level_page[p] = w.write();
      level_last[p] = last;
    }
    c = parents;
  }
  put16(t.header + hdr_root_page, level_page[0]);
  put16(t.header + hdr_next_page, w.page);
}
