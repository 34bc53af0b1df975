// APPEND FROM a data file, or from a text file in SDF or DELIMITED form.
//
// The compiled loop: set-up with the first record appended on trial (19);
// the loop test (29, branch when the source is used up); the program's
// conditions on the appended record; keep it (35); next (76 operand 0: drop
// a record on trial, append the next); finish (27).
//
// Text input. A line ends at a carriage return or a line feed (CR LF, LF
// and CR alone all end lines; empty lines are passed over), at a 0x1A byte,
// or at the end of the file, with or without a final line end: a file
// without the 0x1A mark ends where its bytes end. 0x1A at the start of a
// line ends the text. Every other byte (bytes above 127 and 0x00 included)
// is data. SDF: fields of fixed width one after the other; a shorter line
// leaves the remaining fields blank (numbers zero), a longer line's excess
// is ignored. DELIMITED: values separated by commas, each optionally
// enclosed in double quotes or apostrophes (the other quote character is
// ordinary inside); a value longer than its field is cut; a line with fewer
// values leaves the remaining fields blank, extra values are ignored; a
// quoted value for a numeric field gives zero. Text is read 3,072 bytes at a
// time into the scratch area's window and never beyond the bytes read.
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "platform/files.h"

namespace {

enum AppendFormat { from_data = 0, from_sdf = 1, from_delimited = 2 };

constexpr uint8_t byte_cr = '\r';
constexpr uint8_t byte_lf = '\n';

struct AppendState {
  int format = 0;
  bool committed = true;  // the record last appended was kept
  int target_area = 0;
  PairList pairs;
};
AppendState appending;

bool source_exhausted() {
  return areas[area_scratch].at_eof;
}

// ---- text input

void fill_buffer() {
  TextTransfer& t = text_transfer;
  t.pos = 0;
  t.valid = 0;
  if (t.ended) return;
  long got = platform::file_read(t.handle, areas[area_scratch].window, window_size);
  if (got < 0) raise_error(err_read, areas[area_scratch].file_name);
  t.valid = static_cast<int>(got);
  if (got == 0) t.ended = true;
}

// The byte at the position; the end of the file reads as the end mark.
uint8_t peek() {
  TextTransfer& t = text_transfer;
  if (t.pos >= t.valid) fill_buffer();
  if (t.pos >= t.valid) return dbf_end_mark;
  return areas[area_scratch].window[t.pos];
}

void advance() {
  ++text_transfer.pos;
}

bool line_end(uint8_t c) {
  return c == byte_cr || c == byte_lf || c == dbf_end_mark;
}

bool is_quote(uint8_t c) {
  return c == '"' || c == '\'';
}

// Reads one field's characters into the field; true when the line ended.
bool read_field(const FieldDescriptor& f, uint8_t* field) {
  const bool delimited = appending.format == from_delimited;
  uint8_t quote = 0;
  if (delimited && is_quote(peek())) {
    quote = peek();
    advance();
  }
  bool store = !(quote && field_type(f) == 'N');
  int n = 0;
  for (;;) {
    uint8_t c = peek();
    if (line_end(c)) return true;
    if (delimited) {
      if (quote) {
        if (c == quote) {
          advance();
          return false;
        }
      } else if (c == ',' || is_quote(c)) {
        return false;
      }
    }
    if (n == f.length) {
      if (!delimited) return false;
    } else {
      if (store) field[n] = c;
      ++n;
    }
    advance();
  }
}

// DELIMITED: skips to the comma after a value; true when the line ended.
bool skip_to_comma() {
  for (;;) {
    uint8_t c = peek();
    if (line_end(c)) return true;
    advance();
    if (c == ',') return false;
  }
}

// After a line: to its end, then over every line end, stopping at 0x1A.
void skip_line_end() {
  while (!line_end(peek())) advance();
  for (uint8_t c = peek(); c == byte_cr || c == byte_lf; c = peek()) advance();
}

void read_line() {
  WorkArea& wa = areas[appending.target_area];
  if (peek() == dbf_end_mark) {
    areas[area_scratch].at_eof = true;
    return;
  }
  append_blank(appending.target_area);
  uint8_t* record = record_bytes(wa);
  const DbfHeader& h = wa.header;
  bool ended = false;
  int offset = 1;
  for (int i = 0; i < field_count(h); ++i) {
    const FieldDescriptor& f = h.fields[i];
    uint8_t* field = record + offset;
    offset += f.length;
    if (ended && appending.format == from_delimited) continue;
    if (!ended) ended = read_field(f, field);
    if (field_type(f) == 'N') reformat_number(field, f.length, f.length, f.decimals, field);
    if (!ended && appending.format == from_delimited) ended = skip_to_comma();
  }
  skip_line_end();
}

// ---- data file input

// Advances the source from record r to its first record at or after r that
// is not marked deleted; the end sets the scratch area's at_eof.
void source_from(uint32_t r) {
  WorkArea& s = areas[area_scratch];
  uint32_t count = record_count(s.header);
  for (; r <= count; ++r) {
    position_record(area_scratch, r);
    if (record_bytes(s)[0] != dbf_deleted) {
      s.record_number = static_cast<uint16_t>(r);
      return;
    }
  }
  s.at_eof = true;
}

void make_pairs() {
  const DbfHeader& to = areas[appending.target_area].header;
  const DbfHeader& from = areas[area_scratch].header;
  PairList& p = appending.pairs;
  p.count = 0;
  int offset = 1;
  for (int i = 0; i < field_count(to); ++i) {
    const FieldDescriptor& f = to.fields[i];
    int source_offset;
    int k = find_field(from, f.name, &source_offset);
    if (k >= 0) {
      FieldPair& pair = p.items[p.count++];
      pair.kind = pair_copy;
      pair.source_field = static_cast<uint8_t>(k);
      pair.target_field = static_cast<uint8_t>(i);
      pair.source_offset = static_cast<uint16_t>(source_offset);
      pair.target_offset = static_cast<uint16_t>(offset);
      pair.source_width = from.fields[k].length;
      pair.target_width = f.length;
    }
    offset += f.length;
  }
}

void copy_source_record() {
  WorkArea& wa = areas[appending.target_area];
  append_blank(appending.target_area);
  uint8_t* to = record_bytes(wa);
  const uint8_t* from = record_bytes(areas[area_scratch]);
  const PairList& p = appending.pairs;
  for (int k = 0; k < p.count; ++k) {
    const FieldPair& pair = p.items[k];
    move_field(wa.header.fields[pair.target_field], to + pair.target_offset,
               from + pair.source_offset, pair.source_width);
  }
}

// Appends the next record on trial.
void append_one() {
  WorkArea& wa = areas[appending.target_area];
  if (record_count(wa.header) >= dbf_max_records) areas[area_scratch].at_eof = true;
  if (source_exhausted()) return;
  if (appending.format == from_data) {
    copy_source_record();
    appending.committed = false;
    return;
  }
  read_line();
  if (!source_exhausted()) appending.committed = false;
}

// Drops the record on trial: its slot is used again by the next record.
void drop_uncommitted() {
  if (appending.committed) return;
  WorkArea& wa = areas[appending.target_area];
  set_record_count(wa.header, record_count(wa.header) - 1u);
  appending.committed = true;
}

}  // namespace

// 19 APPEND FROM, set-up and the first record: operand 0 a data file, 1
// SDF, 2 DELIMITED. The file name is on the stack.
void op_append_from_start() {
  require_open();
  int format = interp.operand;
  if (format > from_delimited) raise_error(err_bad_dcode);
  appending.format = format;
  appending.target_area = current_area;
  appending.committed = true;
  WorkArea& s = areas[area_scratch];
  WorkArea& wa = current();
  take_file_name(format == from_data ? kind_data : kind_text, s.file_name);
  s.at_eof = false;
  if (format == from_data) {
    open_data_file(area_scratch);
    s.at_eof = false;
    make_pairs();
    source_from(1);
  } else {
    TextTransfer& t = text_transfer;
    t.handle = platform::file_open(s.file_name, platform::OpenMode::read);
    if (t.handle == -1) raise_error(err_open, s.file_name);
    t.writing = false;
    t.ended = false;
    fill_buffer();
    if (t.valid == 0) s.at_eof = true;
  }
  if (record_count(wa.header) > 0) go_record(record_count(wa.header));
  append_one();
}

// 35 APPEND FROM: the program keeps the record on trial; it goes into the
// indexes.
void op_append_from_commit() {
  WorkArea& wa = areas[appending.target_area];
  if (wa.index_open && !source_exhausted() && !appending.committed) index_append(wa);
  appending.committed = true;
}

// 76 operand 0: APPEND FROM, next record.
void append_from_next() {
  drop_uncommitted();
  if (appending.format == from_data && !source_exhausted())
    source_from(uint32_t{areas[area_scratch].record_number} + 1);
  append_one();
}

// 29: branch when the source of APPEND FROM is used up.
void op_jump_scratch_eof() {
  if (areas[area_scratch].at_eof) interp.next_step = step_jump;
}

// 27 APPEND FROM, finish: a record still on trial is dropped, the source
// closed. The last record kept is the current record, with EOF set.
void op_append_from_finish() {
  drop_uncommitted();
  if (text_transfer.handle != -1 && !text_transfer.writing) {
    platform::file_close(text_transfer.handle);
    text_transfer.handle = -1;
  } else {
    close_data_file(area_scratch);
  }
  WorkArea& wa = areas[appending.target_area];
  uint32_t count = record_count(wa.header);
  if (wa.record_number > count) {
    wa.record_number = static_cast<uint16_t>(count);
    if (count > 0) position_record(appending.target_area, count);
  }
  wa.at_eof = true;
}
