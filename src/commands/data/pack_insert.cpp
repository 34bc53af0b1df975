// PACK (68) and INSERT (65): the two commands that move records of the file
// in use.
//
// Both write the new file whole under the temporary name (bulk.h) and
// rename it over the old one only once it is complete, instead of moving
// the records inside the file in use: a write error (a full disk), an
// error reading the old file, a signal or ESC answered Y in the middle
// leave the old file exactly as it was, and the temporary file is removed.
// The new file holds what moving the records in place gives (the header
// with its new count and date, the records, the end mark to the end of its
// block); it ends there, without the stale bytes an in-place move leaves
// after the end mark. Each block of the old file is read once and each
// block of the new one written once, the header block last, when the
// record count is known.
//
// After PACK every listed index of the area is built again (as REINDEX
// does), so that no index names records that moved or are gone. Just before
// the packed file takes the old one's name, every listed index is marked
// stale (mark_indexes_stale): a PACK stopped after that point (ESC answered
// Y, a signal, a full disk during the rebuild) leaves the packed file with
// indexes that are either rebuilt or refused as damaged, never ones that
// still hold the keys of the file before PACK.
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/indexing.h"
#include "devices/output.h"
#include "machine/control.h"
#include "platform/files.h"

void op_append_blank();

namespace {

constexpr int head_size = 2 * dbf_block_size;  // blocks 0 and 1: the header's

// The two files of a rewrite and their buffers.
struct Rewrite {
  const char* name = nullptr;  // the file in use, for error texts
  std::string temp;
  int in = -1, out = -1;
  uint32_t in_offset = 0;  // file offset of in_buffer[0]
  int in_pos = 0, in_valid = 0;
  int out_pos = 0;
  uint32_t out_offset = 0;  // file offset of out_buffer[0]
  uint8_t in_buffer[window_size];
  uint8_t out_buffer[window_size];
  uint8_t head[head_size];  // blocks 0 and 1 of the new file, written last
  // The new file's first bytes, given to the area when it opens the file
  // again so that they are not read back.
  uint8_t first[window_size];
  int first_known = 0;
  uint8_t record[dbf_max_record_length];
};
Rewrite rw;

void read_more() {
  rw.in_offset += static_cast<uint32_t>(rw.in_valid);
  rw.in_pos = 0;
  long got = platform::file_read(rw.in, rw.in_buffer, window_size);
  if (got < 0) raise_error(err_read, rw.name);
  rw.in_valid = static_cast<int>(got);
}

// n bytes of the old file; bytes it does not hold (a cut-off file) read as
// blanks, as the records of such a file read everywhere else.
void take(uint8_t* to, int n) {
  while (n > 0) {
    if (rw.in_pos == rw.in_valid) {
      read_more();
      if (rw.in_valid == 0) {
        std::memset(to, ' ', static_cast<size_t>(n));
        return;
      }
    }
    int k = rw.in_valid - rw.in_pos;
    if (k > n) k = n;
    std::memcpy(to, rw.in_buffer + rw.in_pos, static_cast<size_t>(k));
    rw.in_pos += k;
    to += k;
    n -= k;
  }
}

// Writes the full output buffer; blocks 0 and 1 are kept back in head.
void flush_out() {
  int skip = 0;
  if (rw.out_offset == 0) {
    std::memcpy(rw.head, rw.out_buffer, head_size);
    std::memcpy(rw.first, rw.out_buffer, static_cast<size_t>(rw.out_pos));
    rw.first_known = rw.out_pos;
    skip = head_size;
  }
  unsigned n = static_cast<unsigned>(rw.out_pos - skip);
  if (n > 0) {
    if (platform::file_seek(rw.out, rw.out_offset + static_cast<uint32_t>(skip)) == -1)
      raise_error(err_seek, rw.name);
    if (platform::file_write(rw.out, rw.out_buffer + skip, n) != static_cast<long>(n))
      raise_error(err_write, rw.name);
  }
  rw.out_offset += static_cast<uint32_t>(rw.out_pos);
  rw.out_pos = 0;
  keyboard_check();
}

void put(const uint8_t* from, int n) {
  while (n > 0) {
    int k = window_size - rw.out_pos;
    if (k > n) k = n;
    std::memcpy(rw.out_buffer + rw.out_pos, from, static_cast<size_t>(k));
    rw.out_pos += k;
    from += k;
    n -= k;
    if (rw.out_pos == window_size) flush_out();
  }
}

// The end mark, the header with the final count and date, then blocks 0
// and 1.
void finish_output(const DbfHeader& header, uint32_t count) {
  uint32_t end = rw.out_offset + static_cast<uint32_t>(rw.out_pos);
  uint32_t block_end = (end / dbf_block_size + 1) * dbf_block_size;
  uint8_t mark[dbf_block_size];
  std::memset(mark, dbf_end_mark, sizeof mark);
  put(mark, static_cast<int>(block_end - end));
  if (rw.out_pos > 0) flush_out();
  DbfHeader h = header;
  set_record_count(h, count);
  make_file_header(h, output.system_date, rw.head);
  std::memcpy(rw.first, rw.head, head_size);
  if (platform::file_seek(rw.out, 0) == -1) raise_error(err_seek, rw.name);
  if (platform::file_write(rw.out, rw.head, head_size) != head_size)
    raise_error(err_write, rw.name);
}

void close_handles() {
  if (rw.in != -1) platform::file_close(rw.in);
  if (rw.out != -1) platform::file_close(rw.out);
  rw.in = rw.out = -1;
}

// Copies the file of area a (closed, its name in file_name) into a new file
// without the deleted records (drop_deleted) and with a blank record before
// record insert_at (0: none), and puts it in the old file's place. Returns
// the new record count. On any failure or end of the run in the middle the
// old file stays as it was and the temporary file is removed.
uint32_t rewrite(int a, bool drop_deleted, uint32_t insert_at, bool indexes_listed) {
  WorkArea& wa = areas[a];
  rw.name = wa.file_name;
  rw.temp = temporary_name(wa.file_name);
  rw.in = platform::file_open(wa.file_name, platform::OpenMode::read);
  if (rw.in == -1) raise_error(err_open, rw.name);
  uint32_t kept = 0;
  try {
    rw.out = platform::file_create(rw.temp);
    if (rw.out == -1) raise_error(err_create, rw.name);
    rw.in_offset = 0;
    rw.in_pos = rw.in_valid = 0;
    rw.out_pos = 0;
    rw.out_offset = 0;
    const uint32_t count = record_count(wa.header);
    const int length = record_length(wa.header);
    take(rw.record, dbf_header_size);
    put(rw.record, dbf_header_size);
    uint8_t blank[dbf_max_record_length];
    std::memset(blank, ' ', sizeof blank);
    for (uint32_t r = 1; r <= count; ++r) {
      if (r == insert_at) {
        put(blank, length);
        ++kept;
      }
      take(rw.record, length);
      if (drop_deleted && rw.record[0] == dbf_deleted) continue;
      put(rw.record, length);
      ++kept;
    }
    finish_output(wa.header, kept);
    int out = rw.out;
    rw.out = -1;
    if (platform::file_close(out) == -1) raise_error(err_close, rw.name);
    if (indexes_listed) mark_indexes_stale(wa);
    if (platform::file_rename(rw.temp, wa.file_name) == -1) raise_error(err_write, rw.name);
  } catch (...) {
    close_handles();
    platform::file_delete(rw.temp);
    throw;
  }
  close_handles();
  return kept;
}

// Closes the current area's data file and master index so that the file on
// disk holds every change; returns whether the master was open.
bool close_for_rewrite(WorkArea& wa) {
  bool index_was_open = wa.index_open;
  index_close(wa);
  close_data_file(current_area);
  return index_was_open;
}

// Opens the file again after a rewrite (or after a failed one, so that the
// error report and the closing find the area as the program left it).
void reopen(WorkArea& wa, bool index_was_open, bool rewritten = false) {
  if (rewritten)
    open_data_file(current_area, rw.first, rw.first_known);
  else
    open_data_file(current_area);
  if (index_was_open) index_open(wa);
}

bool has_deleted_record(WorkArea& wa) {
  uint32_t count = record_count(wa.header);
  for (uint32_t r = 1; r <= count; ++r) {
    position_record(current_area, r);
    if (record_bytes(wa)[0] == dbf_deleted) return true;
  }
  return false;
}

void rewrite_current(WorkArea& wa, bool drop_deleted, uint32_t insert_at, bool& index_was_open) {
  index_was_open = close_for_rewrite(wa);
  try {
    rewrite(current_area, drop_deleted, insert_at, index_was_open);
  } catch (const NumberedError&) {
    try {
      reopen(wa, index_was_open);
    } catch (const NumberedError&) {
    }
    throw;
  }
  // The indexes, marked stale, are built again by the caller.
  reopen(wa, false, true);
}

}  // namespace

// 68 PACK: the records marked deleted are removed; the file's other records
// close up in their order. Every listed index is then built again, and the
// first record becomes current.
void op_pack() {
  require_open();
  WorkArea& wa = current();
  bool index_was_open = wa.index_open;
  if (has_deleted_record(wa)) {
    rewrite_current(wa, true, 0, index_was_open);
  } else {
    // Nothing moves: the file is written back as it stands, with its end
    // mark and the header's date.
    wa.header.version |= dbf_count_changed;
    close_for_rewrite(wa);
    reopen(wa, false);
  }
  if (index_was_open)
    rebuild_listed_indexes();
  else
    go_top();
}

// 65 INSERT [BLANK] [BEFORE]: operand 0 after the current record,
// otherwise before it. With the master index open it appends, as APPEND
// BLANK does. Otherwise a blank record takes the place of record r and the
// records from r on move up by one; the blank record becomes current, EOF
// and BOF stay as they were.
void op_insert() {
  require_open();
  WorkArea& wa = current();
  if (wa.index_open) {
    op_append_blank();
    return;
  }
  uint32_t r = wa.record_number + (interp.operand == 0 ? 1u : 0u);
  if (r < 1) r = 1;
  const bool eof = wa.at_eof, bof = wa.at_bof;
  const uint32_t count = record_count(wa.header);
  if (r > count) {
    append_blank(current_area);
  } else {
    if (count >= dbf_max_records) raise_error(err_too_many_records, wa.file_name);
    bool index_was_open = false;
    rewrite_current(wa, false, r, index_was_open);
  }
  wa.record_number = static_cast<uint16_t>(r);
  position_record(current_area, r);
  wa.at_eof = eof;
  wa.at_bof = bof;
}
