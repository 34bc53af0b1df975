// SORT ON key TO file [DESCENDING] (121): the records that are not marked
// deleted, in the order of their keys, into a new file with the same
// structure. Equal keys keep their record order (ascending) or come out in
// descending record order (descending): the order of an index on the key,
// walked forward or backward.
//
// The keys are built once, in record order, into a fixed key arena, and
// the record numbers sorted by (key, record number) in place. A file whose
// records fit the fixed record arena (8 MB) is kept there during that same
// pass and written out in the sorted order: it is read once. A larger file's
// records are gathered in output order into the arena, as many at a time as
// it holds, each gathering a sequential pass over the file. No temporary
// index file is made.
#include <algorithm>
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/index_keys.h"
#include "database/indexing.h"
#include "machine/control.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

constexpr size_t record_arena_size = size_t{8} << 20;
constexpr int poll_interval = 4096;

// Fixed for the life of the process, like every other buffer; only the part
// a sort uses is ever touched.
uint8_t key_arena[size_t{dbf_max_records} * ndx_max_key_length];
uint8_t record_arena[record_arena_size];
// The order being sorted: each record's number with the first 14 bytes of
// its key as two numbers that compare as the key does, so that most
// comparisons are integer comparisons.
struct SortEntry {
  uint64_t prefix;
  uint64_t second;  // key bytes 8 to 13, then the record number
};
SortEntry sort_order[dbf_max_records];
uint16_t output_rank[dbf_max_records + 1];  // by record number; 0xFFFF: not copied
KeyList sort_keys;

constexpr uint16_t not_copied = 0xFFFF;

// Record movement during the passes is sequential: the window follows the
// file forward a whole window at a time even when an index is open. The
// index's flag is put back before the keyboard is polled, since the poll can
// end the run and close the area.
struct SequentialPasses {
  WorkArea& wa;
  bool index_was_open;
  explicit SequentialPasses(WorkArea& w) : wa(w), index_was_open(w.index_open) {
    wa.index_open = false;
  }
  ~SequentialPasses() { wa.index_open = index_was_open; }
  void poll() {
    wa.index_open = index_was_open;
    keyboard_check();
    wa.index_open = false;
  }
};

const uint8_t* key_of(uint16_t r) {
  return key_arena + size_t{r - 1u} * static_cast<size_t>(sort_keys.length);
}

// A numeric key's 6 bytes, or a character key's first 8, as an unsigned
// number in the key order. A numeric key's sign bit is set for negative
// numbers, whose bytes compare reversed: those are inverted, the others get
// the sign bit, so negatives come first.
uint64_t key_prefix(const uint8_t* key, int from) {
  uint64_t v = 0;
  if (sort_keys.numeric_width != 0) {
    if (from > 0) return 0;
    bool negative = key[0] & 0x80;
    for (int i = 0; i < ndx_numeric_key_length; ++i) v = v << 8 | key[i];
    v <<= 16;
    return negative ? ~v : v | (uint64_t{1} << 63);
  }
  for (int i = from; i < from + 8; ++i) v = v << 8 | (i < sort_keys.length ? key[i] : 0);
  return v;
}

// Key bytes beyond those the entry holds are compared in the key arena.
constexpr int entry_key_bytes = 14;

SortEntry make_entry(const uint8_t* key, uint32_t r) {
  return SortEntry{key_prefix(key, 0), (key_prefix(key, 8) & ~uint64_t{0xFFFF}) | r};
}

uint16_t record_of(const SortEntry& e) {
  return static_cast<uint16_t>(e.second);
}

bool key_before(const SortEntry& a, const SortEntry& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  uint64_t a_key = a.second >> 16, b_key = b.second >> 16;
  if (a_key != b_key) return a_key < b_key;
  if (sort_keys.numeric_width == 0 && sort_keys.length > entry_key_bytes) {
    int c =
        std::memcmp(key_of(record_of(a)) + entry_key_bytes, key_of(record_of(b)) + entry_key_bytes,
                    static_cast<size_t>(sort_keys.length - entry_key_bytes));
    if (c != 0) return c < 0;
  }
  return record_of(a) < record_of(b);
}

// Builds every key; returns the number of records that are not deleted,
// whose numbers fill sort_order. With keep, each record is also kept in the
// record arena at its own place.
int build_keys(SequentialPasses& passes, bool keep) {
  WorkArea& wa = passes.wa;
  uint32_t count = record_count(wa.header);
  uint32_t length = record_length(wa.header);
  uint8_t short_key[ndx_max_key_length];
  int m = 0;
  for (uint32_t r = 1; r <= count; ++r) {
    if (r % poll_interval == 0) passes.poll();
    position_record(current_area, r);
    const uint8_t* record = record_bytes(wa);
    output_rank[r] = not_copied;
    if (record[0] == dbf_deleted) continue;
    if (keep) std::memcpy(record_arena + size_t{r - 1} * length, record, length);
    // Keys the entries hold whole are not kept in the arena.
    uint8_t* key = sort_keys.length > entry_key_bytes
                       ? key_arena + size_t{r - 1} * static_cast<size_t>(sort_keys.length)
                       : short_key;
    build_key(wa.header, sort_keys, record, key);
    sort_order[m++] = make_entry(key, r);
  }
  return m;
}

// Gathers the records of output positions first .. first + n - 1 into the
// record arena, in one pass over the file.
void gather(SequentialPasses& passes, int first, int n) {
  WorkArea& wa = passes.wa;
  uint32_t count = record_count(wa.header);
  uint32_t length = record_length(wa.header);
  for (uint32_t r = 1; r <= count; ++r) {
    if (r % poll_interval == 0) passes.poll();
    int rank = output_rank[r];
    if (rank == not_copied || rank < first || rank >= first + n) continue;
    position_record(current_area, r);
    std::memcpy(record_arena + size_t(rank - first) * length, record_bytes(wa), length);
  }
}

}  // namespace

// 121 SORT ON key TO file: operand 0 ascending, otherwise descending. The
// target's name is on the stack above the key expression.
void op_sort() {
  require_open();
  WorkArea& wa = current();
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  char expression[field_text_size];
  const char* text = value_text(pop_value());
  size_t len = strnlen(text, field_text_size - 1);
  std::memcpy(expression, text, len);
  expression[len] = 0;
  compile_key(wa.header, expression, sort_keys);
  const bool descending = interp.operand != 0;
  const uint32_t length = record_length(wa.header);
  const int per_pass = static_cast<int>(record_arena_size / length);

  DbfHeader target;
  target_structure(0, nullptr, target);
  create_scratch_file(target);
  {
    SequentialPasses passes(wa);
    const bool whole = size_t{record_count(wa.header)} * length <= record_arena_size;
    int m = build_keys(passes, whole);
    std::sort(sort_order, sort_order + m, key_before);
    if (whole) {
      for (int j = 0; j < m; ++j) {
        uint16_t r = record_of(sort_order[descending ? m - 1 - j : j]);
        append_blank(area_scratch);
        std::memcpy(record_bytes(s), record_arena + size_t{r - 1u} * length, length);
      }
      m = 0;
    }
    for (int i = 0; i < m; ++i)
      output_rank[record_of(sort_order[i])] = static_cast<uint16_t>(descending ? m - 1 - i : i);
    for (int first = 0; first < m; first += per_pass) {
      int n = std::min(per_pass, m - first);
      gather(passes, first, n);
      for (int j = 0; j < n; ++j) {
        append_blank(area_scratch);
        std::memcpy(record_bytes(s), record_arena + size_t(j) * length, length);
      }
      passes.poll();
    }
  }
  finish_scratch_file();
  go_top();
}
