#include "database/workarea.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/opcodes.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "devices/output.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "values/decimal.h"
#include "values/stack.h"

WorkArea areas[area_total];
int current_area = area_primary;

namespace {

// After a failed read, write or seek of a file that had records appended:
// the window may have carried some of them to the file over its end mark,
// while the header, written only at the close that will not come, still
// counts the records it had. The file is cut back to that many records with
// the end mark after them, so that it reads as it was before the appending
// instead of a header followed by records no header counts and no end mark.
// The mark is written first, over bytes the file already holds (from the
// end of the last counted record to the end of its block, or of the file),
// and only then is the rest cut off, so that the cut never removes a mark
// the file had before the appending: a write that does not grow the file is
// not refused by a full disk, and where a file-size limit refuses it the
// old mark still on disk is kept. Best effort beyond that:
// the device has just failed once, and a second failure here is not
// reported over the first.
void restore_end_mark(WorkArea& wa) {
  if (wa.stored_count < 0 || !count_changed(wa.header)) return;
  uint32_t end =
      dbf_header_size + static_cast<uint32_t>(wa.stored_count) * record_length(wa.header);
  uint32_t block_end = (end / dbf_block_size + 1) * dbf_block_size;
  // A file already shorter than its header claims (cut off elsewhere) is
  // left as it is: it never held the appended records.
  long size = platform::file_size(wa.file_handle);
  if (size < static_cast<long>(end)) return;
  uint32_t mark_end = std::min(block_end, std::max(static_cast<uint32_t>(size), end + 1));
  uint8_t mark[dbf_block_size];
  std::memset(mark, dbf_end_mark, sizeof mark);
  if (platform::file_seek(wa.file_handle, end) == -1) return;
  const unsigned n = mark_end - end;
  const long done = platform::file_write(wa.file_handle, mark, n);
  if (done <= 0) {
    // Nothing could be written there (a file-size limit below the end):
    // the byte the file holds at the end may still be its old mark, which
    // the cut must then keep.
    uint8_t held = 0;
    if (platform::file_seek(wa.file_handle, end) == -1 ||
        platform::file_read(wa.file_handle, &held, 1) != 1 || held != dbf_end_mark)
      return;
    mark_end = end + 1;
  } else if (done < static_cast<long>(n)) {
    mark_end = end + static_cast<uint32_t>(done);
  }
  platform::file_truncate(wa.file_handle, mark_end);
}

[[noreturn]] void io_error(WorkArea& wa, int number) {
  // The file's state is unknown from here on: closing it later only gives the
  // handle back, so that a second failure cannot follow the first.
  wa.io_failed = true;
  restore_end_mark(wa);
  raise_error(number, wa.file_name);
}

void seek_to(WorkArea& wa, uint32_t offset) {
  if (platform::file_seek(wa.file_handle, offset) == -1) io_error(wa, err_seek);
}

void write_part(WorkArea& wa, uint32_t offset, const uint8_t* bytes, unsigned n) {
  if (n == 0) return;
  seek_to(wa, offset);
  if (platform::file_write(wa.file_handle, bytes, n) != static_cast<long>(n))
    io_error(wa, err_write);
}

// A record is written whole or not at all. A file-size limit would cut a
// write short in the middle of a record: the window is then written only up
// to the last whole record below the limit (the records after it stay as
// they were on disk) and the write fails. Otherwise the bytes the file
// already holds go out first, by a write that does not grow the file, and
// the bytes past its end (records appended, the end mark, the fill of the
// last block) by a second: a full disk can refuse only the second, and what
// that leaves half written lies past the records the header counts, which
// the cut-back (restore_end_mark) removes.
void write_window(WorkArea& wa) {
  const uint32_t start = wa.first_block * uint32_t{dbf_block_size};
  unsigned n = wa.valid_blocks * unsigned{dbf_block_size};
  const uint64_t limit = platform::file_size_limit();
  const bool limited = start + uint64_t{n} > limit;
  if (limited) {
    uint64_t whole = start;  // nothing of the window, unless records fit
    if (limit > dbf_header_size) {
      const uint64_t length = record_length(wa.header);
      whole = dbf_header_size + (limit - dbf_header_size) / length * length;
    }
    n = whole > start ? static_cast<unsigned>(std::min<uint64_t>(n, whole - start)) : 0;
  }
  const long size = platform::file_size(wa.file_handle);
  unsigned inside = 0;
  if (size > static_cast<long>(start))
    inside = static_cast<unsigned>(std::min<long>(n, size - static_cast<long>(start)));
  write_part(wa, start, wa.window, inside);
  write_part(wa, start + inside, wa.window + inside, n - inside);
  if (limited) io_error(wa, err_write);
  wa.dirty = false;
}

// Window bytes past what the file held: blanks where records belong (a
// header that claims more records than a cut-off file holds shows them as
// blank records), the end-of-data mark after the last record. A block the
// file holds only in part counts as valid, so that a change inside it is
// written back; writing it pads the file to a whole block with that mark.
void fill_missing(WorkArea& wa, long got) {
  uint32_t start = wa.first_block * uint32_t{dbf_block_size};
  uint32_t data_end = end_of_data(wa.header);
  for (long i = got; i < window_size; ++i)
    wa.window[i] = start + static_cast<uint32_t>(i) < data_end ? ' ' : dbf_end_mark;
  wa.valid_blocks = static_cast<uint8_t>((got + dbf_block_size - 1) / dbf_block_size);
}

void read_window(WorkArea& wa) {
  seek_to(wa, wa.first_block * uint32_t{dbf_block_size});
  long got = platform::file_read(wa.file_handle, wa.window, window_size);
  if (got < 0) io_error(wa, err_read);
  ++wa.window_reads;
  fill_missing(wa, got);
}

void mark_closed(WorkArea& wa) {
  wa.header.version = 0;
  wa.record_number = 0;
  wa.record_loaded = false;
  wa.at_eof = wa.at_bof = false;
  wa.dirty = false;
  wa.data_changed = false;
  wa.replaced_fields = 0;
  wa.old_record_saved = false;
}

uint32_t record_length_of(const WorkArea& wa) {
  return record_length(wa.header);
}

}  // namespace

void reset_work_areas() {
  for (WorkArea& wa : areas) {
    if (wa.file_handle != -1) platform::file_close(wa.file_handle);
    wa.file_handle = -1;
    mark_closed(wa);
    wa.io_failed = false;
    wa.index_open = false;
    wa.file_name[0] = 0;
    for (auto& slot : wa.index_names) slot[0] = 0;
    wa.field_list[0].kind = field_list_end;
  }
  current_area = area_primary;
}

void select_area(int n) {
  current_area = n;
}

void require_open() {
  if (!area_open(current_area)) raise_error(err_no_primary + current_area);
}

// ---------------------------------------------------------------------------
// Opening and closing

void open_data_file(int a, const uint8_t* first_blocks, long known, bool read_only) {
  WorkArea& wa = areas[a];
  wa.io_failed = false;
  int handle = platform::file_open(
      wa.file_name, read_only ? platform::OpenMode::read : platform::OpenMode::read_write);
  if (handle == -1) raise_error(err_open, wa.file_name);
  long got = known;
  if (first_blocks)
    std::memcpy(wa.window, first_blocks, static_cast<size_t>(known));
  else
    got = platform::file_read(handle, wa.window, window_size);
  try {
    if (got < 0) raise_error(err_read, wa.file_name);
    read_header(wa.header, wa.window, got, wa.file_name);
  } catch (const NumberedError&) {
    platform::file_close(handle);
    throw;
  }
  wa.file_handle = handle;
  wa.stored_count = record_count(wa.header);
  wa.first_block = 0;
  wa.dirty = false;
  wa.window_reads = 1;
  fill_missing(wa, got);
  wa.record_pos = static_cast<uint16_t>(dbf_header_size);
  wa.record_number = 0;
  wa.record_loaded = false;
  wa.data_changed = false;
  wa.at_bof = wa.at_eof = true;
  wa.replaced_fields = 0;
  wa.old_record_saved = false;
}

void create_data_file(int a, const DbfHeader& h, const char* create_as) {
  WorkArea& wa = areas[a];
  wa.io_failed = false;
  int handle = platform::file_create(create_as ? create_as : wa.file_name);
  if (handle == -1) raise_error(err_create, wa.file_name);
  wa.file_handle = handle;
  wa.stored_count = -1;
  wa.header = h;
  set_record_count(wa.header, 0);
  // The whole header, terminator included, goes out with blocks 0 and 1; the
  // rest of the window already holds the end-of-data mark.
  std::memset(wa.window, dbf_end_mark, window_size);
  make_file_header(wa.header, output.system_date, wa.window);
  wa.first_block = 0;
  wa.valid_blocks = 2;
  wa.dirty = true;
  wa.header.version |= dbf_count_changed;
  wa.data_changed = true;
  wa.record_pos = static_cast<uint16_t>(dbf_header_size);
  wa.record_number = 0;
  wa.record_loaded = false;
  wa.at_bof = wa.at_eof = true;
  wa.replaced_fields = 0;
  wa.old_record_saved = false;
}

namespace {

// Everything of an open file that has not reached it yet: the end-of-data
// mark when records were appended, the window, the header when anything
// changed.
void write_back(WorkArea& wa, int a) {
  if (count_changed(wa.header)) {
    // The end-of-data mark: from the end of the last record to the end of
    // its block.
    position_record(a, uint32_t{record_count(wa.header)} + 1);
    int block_end = (wa.record_pos / dbf_block_size + 1) * dbf_block_size;
    std::memset(wa.window + wa.record_pos, dbf_end_mark, block_end - wa.record_pos);
    wa.valid_blocks = static_cast<uint8_t>(block_end / dbf_block_size);
    wa.dirty = true;
  }
  if (wa.dirty) write_window(wa);
  if (count_changed(wa.header) || wa.data_changed) {
    uint8_t image[dbf_header_size];
    make_file_header(wa.header, output.system_date, image);
    seek_to(wa, 0);
    if (platform::file_write(wa.file_handle, image, dbf_block_size) != dbf_block_size)
      io_error(wa, err_write);
  }
}

}  // namespace

void close_data_file(int a) {
  WorkArea& wa = areas[a];
  if (!area_open(a)) return;
  int handle = wa.file_handle;
  auto release = [&] {
    mark_closed(wa);
    wa.file_handle = -1;
    return platform::file_close(handle);
  };
  if (!wa.io_failed) {
    try {
      write_back(wa, a);
    } catch (const NumberedError&) {
      // Closed all the same: a second close must not try again.
      release();
      throw;
    }
  }
  if (release() == -1) raise_error(err_close, wa.file_name);
}

void close_area() {
  WorkArea& wa = current();
  try {
    close_data_file(current_area);
  } catch (const NumberedError&) {
    index_close(wa);
    throw;
  }
  index_close(wa);
}

void close_all_databases() {
  int selected = current_area;
  bool failed = false;
  NumberedError first{};
  auto attempt = [&](auto&& close) {
    try {
      close();
    } catch (const NumberedError& e) {
      if (!failed) first = e;
      failed = true;
    }
  };
  for (int a : {selected, 1 - selected}) {
    attempt([&] {
      select_area(a);
      close_area();
    });
  }
  // A bulk command cut short leaves no half-written file behind.
  attempt([] { abandon_scratch(); });
  select_area(selected);
  if (failed) throw first;
}

// ---------------------------------------------------------------------------
// The block window

void position_record(int a, uint32_t n) {
  WorkArea& wa = areas[a];
  uint32_t length = record_length_of(wa);
  uint32_t offset = record_position(wa.header, n);
  uint32_t sb = offset / dbf_block_size;
  uint32_t ib = offset % dbf_block_size;
  uint32_t eb = (offset + length) / dbf_block_size;
  uint32_t first = wa.first_block;
  if (sb < first || eb >= first + window_blocks) {
    if (wa.dirty) write_window(wa);
    if (wa.index_open)
      // Records reached through an index: three blocks of context on each
      // side, so that neighbouring keys often share the window.
      first = sb > 4 ? sb - 3 : 1;
    else if (sb < first)
      // Reading backward: the record at the window's end.
      first = eb >= 7 ? eb - 5 : 1;
    else
      // Reading forward: a whole new window from the record on.
      first = sb;
    wa.first_block = first;
    read_window(wa);
  }
  wa.record_pos = static_cast<uint16_t>((sb - first) * dbf_block_size + ib);
  wa.record_loaded = true;
}

void record_changed(WorkArea& wa) {
  wa.dirty = true;
  int last_block = (wa.record_pos + record_length_of(wa) - 1) / dbf_block_size;
  if (wa.valid_blocks < last_block + 1) wa.valid_blocks = static_cast<uint8_t>(last_block + 1);
}

// ---------------------------------------------------------------------------
// Record movement

void go_top() {
  require_open();
  WorkArea& wa = current();
  if (record_count(wa.header) == 0) return;
  uint32_t rec = 1;
  if (wa.index_open && !index_first(wa, rec)) rec = 1;
  wa.record_number = static_cast<uint16_t>(rec);
  position_record(current_area, rec);
  wa.at_eof = wa.at_bof = false;
  while (test_switch(switch_hide_deleted) && is_deleted() && !wa.at_eof) skip_one(true);
}

void go_bottom() {
  require_open();
  WorkArea& wa = current();
  uint32_t count = record_count(wa.header);
  if (count == 0) return;
  uint32_t rec = count;
  if (wa.index_open && !index_last(wa, rec)) rec = 1;
  wa.record_number = static_cast<uint16_t>(rec);
  position_record(current_area, rec);
  wa.at_eof = wa.at_bof = false;
}

void go_record(uint32_t n) {
  require_open();
  WorkArea& wa = current();
  if (n < 1 || n > record_count(wa.header)) raise_error(err_record_out_of_range, wa.file_name);
  wa.at_eof = wa.at_bof = false;
  wa.record_number = static_cast<uint16_t>(n);
  position_record(current_area, n);
  if (wa.index_open) index_goto(wa);
}

void skip_one(bool forward) {
  WorkArea& wa = current();
  uint32_t r = wa.record_number;
  wa.at_eof = wa.at_bof = false;
  if (wa.index_open) {
    if (!index_step(wa, forward, r)) (forward ? wa.at_eof : wa.at_bof) = true;
  } else if (forward) {
    if (r + 1 > record_count(wa.header))
      wa.at_eof = true;
    else
      ++r;
  } else {
    if (r <= 1) {
      wa.at_bof = true;
      r = 1;
    } else {
      --r;
    }
  }
  if (wa.at_eof || wa.at_bof) return;
  wa.record_number = static_cast<uint16_t>(r);
  position_record(current_area, r);
}

void skip_records(int32_t n) {
  require_open();
  WorkArea& wa = current();
  bool forward = n > 0;
  int64_t count = n < 0 ? -int64_t{n} : int64_t{n};
  if (wa.record_number == 0) {
    if (forward)
      go_bottom();
    else
      go_top();
    if (wa.record_number == 0) return;
  }
  wa.at_eof = wa.at_bof = false;
  if (wa.index_open) {
    for (int64_t i = 0; i < count && !wa.at_eof && !wa.at_bof; ++i) {
      uint32_t r;
      if (index_step(wa, forward, r))
        wa.record_number = static_cast<uint16_t>(r);
      else
        (forward ? wa.at_eof : wa.at_bof) = true;
    }
  } else if (forward) {
    int64_t last = record_count(wa.header);
    if (wa.record_number + count > last) {
      wa.record_number = static_cast<uint16_t>(last);
      wa.at_eof = true;
    } else {
      wa.record_number = static_cast<uint16_t>(wa.record_number + count);
    }
  } else {
    if (wa.record_number - count < 1) {
      wa.record_number = 1;
      wa.at_bof = true;
    } else {
      wa.record_number = static_cast<uint16_t>(wa.record_number - count);
    }
  }
  position_record(current_area, wa.record_number);
  bool hide = test_switch(switch_hide_deleted);
  while (hide && is_deleted() && !wa.at_eof && !wa.at_bof) skip_one(true);
  // A backward skip that stops on a hidden first record ends on the first
  // record that is not hidden.
  if (!forward && wa.at_bof && hide && is_deleted()) {
    wa.at_bof = false;
    while (!wa.at_eof && is_deleted()) skip_one(true);
  }
}

// ---------------------------------------------------------------------------
// Records

void append_blank(int a) {
  WorkArea& wa = areas[a];
  uint32_t count = record_count(wa.header);
  if (count >= dbf_max_records) raise_error(err_too_many_records, wa.file_name);
  set_record_count(wa.header, count + 1);
  wa.record_number = static_cast<uint16_t>(count + 1);
  position_record(a, count + 1);
  std::memset(record_bytes(wa), ' ', record_length_of(wa));
  record_changed(wa);
  wa.data_changed = true;
  wa.header.version |= dbf_count_changed;
}

bool is_deleted() {
  const WorkArea& wa = current();
  return area_open(current_area) && wa.record_loaded && wa.window[wa.record_pos] == dbf_deleted;
}

void set_deletion(bool recall) {
  require_open();
  WorkArea& wa = current();
  // No record ever positioned (an empty file): nothing to mark. After a FIND
  // that found nothing the record that was current is marked.
  if (!wa.record_loaded) return;
  uint8_t& flag = wa.window[wa.record_pos];
  uint8_t wanted = recall ? ' ' : dbf_deleted;
  if (recall ? flag != dbf_deleted : flag == dbf_deleted) return;
  flag = wanted;
  wa.at_eof = false;
  // Marking is not a change of data: the file keeps its date.
  record_changed(wa);
}

namespace {

// The field of that name in area a, for a read by name (nullptr when the
// area is closed or has no such field); offset is its place in the record.
const FieldDescriptor* field_to_read(int a, const char* name, int& offset) {
  if (!area_open(a)) return nullptr;
  const int i = find_field(areas[a].header, name, &offset);
  return i < 0 ? nullptr : &areas[a].header.fields[i];
}

// What reading a field by name leaves for the number formats that follow.
void note_field_read(const FieldDescriptor& f) {
  output.last_field_width = f.length;
  output.last_field_decimals = f.decimals;
}

}  // namespace

int field_small_number(int a, const char* name, SmallNumber& out) {
  int offset;
  const FieldDescriptor* field = field_to_read(a, name, offset);
  if (!field) return 0;
  const FieldDescriptor& f = *field;
  WorkArea& wa = areas[a];
  // The instruction pushes the whole field: a plan counts on at most
  // small_value_bytes of stack for any operand.
  if (field_type(f) != 'N' || f.length + 2 > small_value_bytes) return -1;
  // A file with no record positioned reads as blanks: zero.
  if (wa.record_loaded && !parse_small_number(record_bytes(wa) + offset, f.length, out)) return -1;
  if (!wa.record_loaded) out = SmallNumber{0, 0};
  note_field_read(f);
  return 1;
}

bool fetch_field(int a, const char* name) {
  int offset;
  const FieldDescriptor* field = field_to_read(a, name, offset);
  if (!field) return false;
  const FieldDescriptor& f = *field;
  WorkArea& wa = areas[a];
  push_byte(static_cast<uint8_t>(field_type(f)));
  if (!wa.record_loaded) {
    // No record ever positioned (an empty file): the field reads as the
    // blanks of a new record.
    for (int j = 0; j < f.length; ++j) push_byte(' ');
  } else {
    const uint8_t* p = record_bytes(wa) + offset;
    for (int j = 0; j < f.length; ++j) push_byte(p[j] ? p[j] : 0xFF);
  }
  end_value();
  note_field_read(f);
  return true;
}

bool replace_field(int a, const char* name) {
  if (!area_open(a)) return false;
  WorkArea& wa = areas[a];
  char key[dbf_name_length + 1];
  int n = 0;
  for (; n < dbf_name_length && name[n]; ++n) {
    key[n] = ascii_upper(name[n]);
  }
  key[n] = 0;
  int offset;
  int i = find_field(wa.header, key, &offset);
  if (i < 0) return false;
  const FieldDescriptor& f = wa.header.fields[i];
  if (type_of(vstack.operand_a) != field_type(f)) return false;
  // No record ever positioned (an empty file): nothing to change.
  if (!wa.record_loaded) return true;
  uint32_t length = record_length_of(wa);
  if (!wa.old_record_saved) {
    std::memcpy(wa.old_record, record_bytes(wa), length);
    wa.old_record_saved = true;
  }
  char formatted[260];
  const uint8_t* source = value_data(vstack.operand_a);
  if (field_type(f) == 'N') {
    format_fixed(f.length, f.decimals, formatted);
    source = reinterpret_cast<const uint8_t*>(formatted);
  }
  uint8_t* p = record_bytes(wa) + offset;
  int j = 0;
  for (; j < f.length && source[j]; ++j) p[j] = source[j] == 0xFF ? 0 : source[j];
  for (; j < f.length; ++j) p[j] = ' ';
  wa.replaced_fields |= uint32_t{1} << i;
  record_changed(wa);
  wa.data_changed = true;
  return true;
}

void begin_field_changes() {
  for (int a = area_primary; a <= area_secondary; ++a) {
    areas[a].replaced_fields = 0;
    areas[a].old_record_saved = false;
  }
}

bool field_was_replaced(const WorkArea& wa, const char* name) {
  char key[dbf_name_length + 1];
  int n = 0;
  for (; n < dbf_name_length && name[n] && name[n] != ' '; ++n) key[n] = name[n];
  key[n] = 0;
  int offset;
  int i = find_field(wa.header, key, &offset);
  return i >= 0 && (wa.replaced_fields >> i) & 1;
}

bool area_at_eof() {
  return current().at_eof;
}
uint32_t area_record_number() {
  return current().record_number;
}
bool area_record_deleted() {
  return is_deleted();
}
