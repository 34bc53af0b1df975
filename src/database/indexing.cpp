// Index files, 3 of 4: maintenance of the indexes of work areas 0 and 1.
#include "database/indexing.h"

#include <cstring>

#include "core/errors.h"
#include "core/keyboard_check.h"
#include "database/bulk.h"
#include "database/index_build.h"
#include "platform/files.h"

AreaIndex area_indexes[2];

namespace {

// While an index is built the node buffer chain grows from 6 buffers to 13,
// or to 28 when the file holds more keys than 13 pages take twice over. The
// original carved the extra buffers from the other work area's memory and
// the scratch area's data block; here they are a fixed pool of their own,
// allocated once like every other buffer. The other work area is still
// closed for a large build and restored after it, as it always was, so that
// a program sees the same state of that area afterwards.
inline constexpr int build_buffers_scratch = 7;
inline constexpr int build_buffers_borrowed = 15;
constinit NodeBuffer build_buffers[build_buffers_scratch + build_buffers_borrowed];

}  // namespace

AreaIndex& index_of(WorkArea& wa) {
  return area_indexes[area_number(wa) & 1];
}

namespace {

// Opens the named index file as the area's master and compiles its key for
// the area's fields. The key must have the length the file was built with: a
// data file whose fields changed since cannot use the index (error 59).
void open_master(WorkArea& wa, const char* name) {
  AreaIndex& ai = index_of(wa);
  ndx_open(ai.tree, name);
  char text[field_text_size];
  ndx_expression(ai.tree, text);
  try {
    compile_key(wa.header, text, ai.keys);
    if (ai.keys.length != ai.tree.key_length || (ai.keys.numeric_width != 0) != ai.tree.numeric)
      raise_error(err_illegal_key, text);
  } catch (const NumberedError&) {
    ndx_abandon(ai.tree);
    throw;
  }
  wa.index_open = true;
}

}  // namespace

void index_open(WorkArea& wa) {
  open_master(wa, wa.index_names[0]);
}

void index_close(WorkArea& wa) {
  if (!wa.index_open) return;
  wa.index_open = false;
  ndx_close(index_of(wa).tree);
}

void build_current_key(WorkArea& wa) {
  AreaIndex& ai = index_of(wa);
  build_key(wa.header, ai.keys, record_bytes(wa), ai.tree.key);
  ai.tree.key_text_length = ai.tree.key_length;
}

namespace {

// Puts the record's (new) key into the master as the record's pair.
void update_master(WorkArea& wa) {
  AreaIndex& ai = index_of(wa);
  uint8_t new_key[ndx_max_key_length];
  build_key(wa.header, ai.keys, record_bytes(wa), new_key);
  ndx_update_current(ai.tree, wa.record_number, new_key);
}

void insert_current(WorkArea& wa) {
  build_current_key(wa);
  ndx_insert(index_of(wa).tree, wa.record_number);
}

// Finds the current record's pair in the master (its key built from record
// bytes); error 58 when it is missing.
void find_pair(WorkArea& wa, const uint8_t* record) {
  AreaIndex& ai = index_of(wa);
  build_key(wa.header, ai.keys, record, ai.tree.key);
  ai.tree.key_text_length = ai.tree.key_length;
  ai.tree.carry_record = wa.record_number;
  uint16_t found = ndx_search(ai.tree);
  ai.tree.carry_record = 0;
  if (found != wa.record_number) raise_error(err_no_index_record, ai.tree.name);
}

}  // namespace

void maintain_indexes(WorkArea& wa, bool replaced) {
  AreaIndex& ai = index_of(wa);
  const uint32_t fields = wa.replaced_fields;
  if (replaced) {
    if (key_uses_fields(ai.keys, fields)) update_master(wa);
  } else {
    insert_current(wa);
  }
  // With further listed indexes, each is opened as master in turn; the master
  // is then opened again and put back on the current record. With the master
  // alone it never closed, and its current item is the record's new pair.
  if (wa.index_names[1][0]) {
    for (int s = 1; s < index_slot_count && wa.index_names[s][0]; ++s) {
      index_close(wa);
      open_master(wa, wa.index_names[s]);
      if (replaced) {
        if (key_uses_fields(ai.keys, fields)) {
          // The old pair comes from the record as it was before the command.
          find_pair(wa, wa.old_record_saved ? wa.old_record : record_bytes(wa));
          update_master(wa);
        }
      } else {
        insert_current(wa);
      }
      index_close(wa);
    }
    // The master is put back on the record as GOTO does it, which clears
    // the end and beginning of file. After a FIND that found nothing there is
    // no record number to go to: the area stays at its end of file.
    index_open(wa);
    if (wa.record_number != 0) {
      wa.at_eof = wa.at_bof = false;
      find_pair(wa, record_bytes(wa));
    }
  }
  wa.old_record_saved = false;
}

namespace {

// The other work area, borrowed by a large build (its memory holds node
// buffers while the build runs): its data file and index are closed for the
// build, which writes them back, and opened again after it on the record
// they were on. A build cut short (an error, or a signal that ends the run
// from keyboard_check) leaves the area closed, its files whole.
struct BorrowedArea {
  int area = -1;  // -1: nothing borrowed
  bool reopen_file = false;
  bool reopen_index = false;
  uint32_t record = 0;
};

BorrowedArea borrow_area(int other) {
  WorkArea& ow = areas[other];
  BorrowedArea b;
  b.area = other;
  b.reopen_file = area_open(other);
  b.reopen_index = ow.index_open;
  b.record = ow.record_number;
  if (b.reopen_file) close_data_file(other);
  index_close(ow);
  return b;
}

void give_back(const BorrowedArea& b, int selected) {
  if (b.area < 0 || !b.reopen_file) return;
  select_area(b.area);
  open_data_file(b.area);
  if (b.reopen_index) index_open(areas[b.area]);
  if (b.record != 0) go_record(b.record);
  select_area(selected);
}

// An index being built counts as failed until its last key is in (see
// IndexTree::failed), so that no closing in the middle writes a partial tree
// back as if it were whole. The index is built under a temporary name and
// takes its own name only once complete and closed (WholeFile). Should the
// build not finish, the partial file is given back unwritten and removed on
// the way out (WholeFile's own destructor, which runs after this one): the
// name keeps the index it had before, or none, and never one that silently
// lacks records.
struct UnfinishedBuild {
  WorkArea& wa;
  IndexTree& t;
  bool finished = false;
  ~UnfinishedBuild() {
    if (finished) return;
    ndx_abandon(t);
    ndx_detach_buffers(t);
    wa.index_open = false;
  }
};

}  // namespace

void mark_indexes_stale(WorkArea& wa) {
  for (int s = 0; s < index_slot_count && wa.index_names[s][0]; ++s) {
    if (s == 0 && wa.index_open)
      ndx_mark_stale(index_of(wa).tree);
    else
      ndx_mark_stale(wa.index_names[s]);
  }
}

void rebuild_listed_indexes() {
  WorkArea& wa = current();
  char master[file_name_size];
  std::memcpy(master, wa.index_names[0], file_name_size);
  char expression[field_text_size];
  for (int s = 0; s < index_slot_count && wa.index_names[s][0]; ++s) {
    if (s > 0) std::memcpy(wa.index_names[0], wa.index_names[s], file_name_size);
    ndx_read_expression(wa.index_names[0], expression);
    build_index(expression);
  }
  std::memcpy(wa.index_names[0], master, file_name_size);
  index_open(wa);
  go_top();
}

void build_index(const char* expression) {
  WorkArea& wa = current();
  AreaIndex& ai = index_of(wa);
  IndexTree& t = ai.tree;
  char text[field_text_size];
  std::strncpy(text, expression, field_text_size - 1);
  text[field_text_size - 1] = 0;
  compile_key(wa.header, text, ai.keys);
  WholeFile whole(wa.index_names[0]);
  ndx_create(t, wa.index_names[0], expression, ai.keys.length, ai.keys.numeric_width,
             whole.temp.c_str());
  wa.index_open = true;
  const uint32_t count = record_count(wa.header);
  const int a = current_area;
  UnfinishedBuild unfinished{wa, t};
  t.failed = true;

  BorrowedArea borrowed;
  if (static_cast<uint32_t>(6656 / t.entry_size) < 2 * count) {
    borrowed = borrow_area(1 - a);
    ndx_attach_buffers(t, build_buffers + build_buffers_scratch, build_buffers_borrowed);
  }
  ndx_attach_buffers(t, build_buffers, build_buffers_scratch);

  if (count == 0) {
    ndx_make_empty_root(t);
  } else {
    insert_all_records(wa, ai, count);
  }
  t.failed = false;
  index_close(wa);
  ndx_detach_buffers(t);
  whole.commit();
  unfinished.finished = true;
  give_back(borrowed, a);
}

// ---- the hooks of record access ----

namespace {

// A record number from the index must name a record of the file: an index
// that names others was built for another file or is damaged.
bool checked(WorkArea& wa, uint16_t r, uint32_t& rec) {
  if (r == 0) return false;
  if (r > record_count(wa.header)) ndx_damaged(index_of(wa).tree);
  rec = r;
  return true;
}

}  // namespace

bool index_first(WorkArea& wa, uint32_t& rec) {
  return checked(wa, ndx_first(index_of(wa).tree), rec);
}
bool index_last(WorkArea& wa, uint32_t& rec) {
  return checked(wa, ndx_last(index_of(wa).tree), rec);
}
bool index_step(WorkArea& wa, bool forward, uint32_t& rec) {
  return checked(wa, ndx_step(index_of(wa).tree, forward), rec);
}
void index_goto(WorkArea& wa) {
  find_pair(wa, record_bytes(wa));
}
void index_append(WorkArea& wa) {
  maintain_indexes(wa, false);
}
void index_replace(WorkArea& wa) {
  if (wa.index_open) {
    maintain_indexes(wa, true);
  }
  wa.old_record_saved = false;
}
