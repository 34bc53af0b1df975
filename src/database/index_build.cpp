#include "database/index_build.h"

#include <algorithm>
#include <cstring>

#include "core/keyboard_check.h"

namespace {

// The keys of a build in record order, key_length bytes apart, and their
// order. Fixed at the largest file and key; a build touches only the part
// its keys take.
uint8_t build_keys[size_t{ndx_bulk_pairs} * ndx_max_key_length];
uint16_t build_order[ndx_bulk_pairs];

void sort_pairs(const IndexTree& t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) build_order[i] = static_cast<uint16_t>(i);
  const size_t k = t.key_length;
  if (t.numeric) {
    std::sort(build_order, build_order + n, [k](uint16_t a, uint16_t b) {
      int c = compare_numeric(build_keys + a * k, build_keys + b * k);
      return c != 0 ? c < 0 : a < b;
    });
  } else {
    std::sort(build_order, build_order + n, [k](uint16_t a, uint16_t b) {
      int c = std::memcmp(build_keys + a * k, build_keys + b * k, k);
      return c != 0 ? c < 0 : a < b;
    });
  }
}

}  // namespace

void insert_all_records(WorkArea& wa, AreaIndex& ai, uint32_t count) {
  IndexTree& t = ai.tree;
  const int a = area_number(wa);
  if (!ndx_bulk_fits(t, count)) {
    for (uint32_t r = 1; r <= count; ++r) {
      if (r % 100 == 0) keyboard_check();
      position_record(a, r);
      build_current_key(wa);
      ndx_insert(t, static_cast<uint16_t>(r));
    }
    return;
  }
  // A key that cannot be computed, or a keyboard check that ends the run,
  // leaves through an exception: the build is then abandoned and its
  // temporary file removed (build_index), so nothing is inserted here.
  for (uint32_t r = 1; r <= count; ++r) {
    if (r % 100 == 0) keyboard_check();
    position_record(a, r);
    build_key(wa.header, ai.keys, record_bytes(wa), build_keys + size_t{r - 1} * t.key_length);
  }
  sort_pairs(t, count);
  ndx_build_sorted(t, build_keys, build_order, count);
}
