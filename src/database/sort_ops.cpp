// SORT ON key TO file [DESCENDING] (121): the records that are not marked
// deleted, in the order of their keys, into a new file with the same
// structure. Equal keys keep their record order (ascending) or come out in
// descending record order (descending): the order of an index on the key,
// walked forward or backward.
//
// The keys are built once, in record order, into a fixed key arena, and
// the record numbers sorted by (key, record number) in place. The records
// are then gathered in output order into a fixed record arena, as many at a
// time as it holds, each gathering a sequential pass over the file, and
// appended to the target. A file whose records fit the arena (every file of
// up to 8 MB of records) is read twice; no temporary index file is made.
#include <algorithm>
#include <cstring>

#include "database/bulk.h"
#include "database/filename.h"
#include "database/index_keys.h"
#include "database/indexing.h"
#include "machine/control.h"
#include "machine/errors.h"
#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

constexpr size_t record_arena_size = size_t{8} << 20;
constexpr int poll_interval = 4096;

// Fixed for the life of the process, like every other buffer; only the part
// a sort uses is ever touched.
uint8_t key_arena[size_t{dbf_max_records} * ndx_max_key_length];
uint8_t record_arena[record_arena_size];
uint16_t sort_order[dbf_max_records];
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

bool key_before(uint16_t a, uint16_t b) {
  int c = sort_keys.numeric_width != 0
              ? compare_numeric(key_of(a), key_of(b))
              : std::memcmp(key_of(a), key_of(b), static_cast<size_t>(sort_keys.length));
  return c != 0 ? c < 0 : a < b;
}

// Builds every key; returns the number of records that are not deleted,
// whose numbers fill sort_order.
int build_keys(SequentialPasses& passes) {
  WorkArea& wa = passes.wa;
  uint32_t count = record_count(wa.header);
  int m = 0;
  for (uint32_t r = 1; r <= count; ++r) {
    if (r % poll_interval == 0) passes.poll();
    position_record(current_area, r);
    const uint8_t* record = record_bytes(wa);
    output_rank[r] = not_copied;
    if (record[0] == dbf_deleted) continue;
    build_key(wa.header, sort_keys, record,
              key_arena + size_t{r - 1} * static_cast<size_t>(sort_keys.length));
    sort_order[m++] = static_cast<uint16_t>(r);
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
    int m = build_keys(passes);
    std::sort(sort_order, sort_order + m, key_before);
    for (int i = 0; i < m; ++i)
      output_rank[sort_order[i]] = static_cast<uint16_t>(descending ? m - 1 - i : i);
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
