// COPY TO a data file, or to a text file in SDF or DELIMITED form: a set-up
// instruction (22), the program's record loop with one instruction per
// record (33), and the finish (28 with operand 0).
//
// Deleted records: the program's record loop decides which records reach
// the copy (SET DELETED ON passes over those marked deleted). A data file
// target receives them with their deletion mark; a text file (SDF or
// DELIMITED) receives the same records, as lines without the mark.
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "platform/files.h"
#include "values/stack.h"

namespace {

enum CopyFormat { format_data = 0, format_sdf = 1, format_delimited = 2 };

// The transfer format of a running COPY: 0 a data file, 1 SDF, else the
// DELIMITED character ("," for commas only, another character encloses
// character and logical fields).
struct CopyState {
  uint8_t format = 0;
  int source_area = 0;
  DbfHeader target{};  // structure of a text target (the pairs' widths)
  PairList pairs;
};
CopyState copying;

// Field pairs: every field of the current file, in its order, that the
// target has.
void make_pairs(const DbfHeader& target) {
  const DbfHeader& from = current().header;
  PairList& p = copying.pairs;
  p.count = 0;
  int offset = 1;
  for (int i = 0; i < field_count(from); ++i) {
    const FieldDescriptor& f = from.fields[i];
    int target_offset;
    int t = find_field(target, f.name, &target_offset);
    if (t >= 0) {
      FieldPair& pair = p.items[p.count++];
      pair.kind = pair_copy;
      pair.source_field = static_cast<uint8_t>(i);
      pair.target_field = static_cast<uint8_t>(t);
      pair.source_offset = static_cast<uint16_t>(offset);
      pair.target_offset = static_cast<uint16_t>(target_offset);
      pair.source_width = f.length;
      pair.target_width = target.fields[t].length;
    }
    offset += f.length;
  }
}

// ---- text output through the transfer buffer

void write_buffer(int count) {
  TextTransfer& t = text_transfer;
  long n = platform::file_write(t.handle, areas[area_scratch].window, static_cast<unsigned>(count));
  if (n != count) raise_error(err_write, areas[area_scratch].file_name);
}

void put_byte(uint8_t b) {
  TextTransfer& t = text_transfer;
  areas[area_scratch].window[t.pos++] = b;
  if (t.pos == window_size) {
    write_buffer(window_size);
    t.pos = 0;
  }
}

void put_bytes(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) put_byte(p[i]);
}

// One line: the record's fields in the current file's order.
void write_line(const uint8_t* record) {
  const uint8_t c = copying.format;
  const bool delimited = c > format_sdf;
  const bool enclosed = delimited && c != ',';
  const DbfHeader& from = areas[copying.source_area].header;
  const PairList& p = copying.pairs;
  for (int k = 0; k < p.count; ++k) {
    const FieldPair& pair = p.items[k];
    const uint8_t* bytes = record + pair.source_offset;
    int n = pair.target_width;
    char type = field_type(from.fields[pair.source_field]);
    bool quoted = enclosed && type != 'N';
    if (delimited) {
      if (type == 'N' && c == ',')
        while (n > 0 && *bytes == ' ') ++bytes, --n;
      while (n > 0 && bytes[n - 1] == ' ') --n;
    }
    if (quoted) put_byte(c);
    put_bytes(bytes, n);
    if (quoted) put_byte(c);
    if (delimited && k + 1 < p.count) put_byte(',');
  }
  put_byte('\r');
  put_byte('\n');
}

// The end of a text file: 1 to 512 bytes 0x1A after the text, the file a
// whole number of 512-byte blocks.
void finish_text() {
  TextTransfer& t = text_transfer;
  WorkArea& s = areas[area_scratch];
  int end = t.pos + dbf_block_size;
  if (end > window_size) end = window_size;
  std::memset(s.window + t.pos, dbf_end_mark, static_cast<size_t>(end - t.pos));
  write_buffer(end / dbf_block_size * dbf_block_size);
  int handle = t.handle;
  t.handle = -1;
  if (platform::file_close(handle) == -1) {
    platform::file_delete(t.temp);
    t.writing = false;
    raise_error(err_close, s.file_name);
  }
  t.writing = false;
  if (platform::file_rename(t.temp, s.file_name) == -1) {
    platform::file_delete(t.temp);
    raise_error(err_create, s.file_name);
  }
}

}  // namespace

// 22 COPY TO, set-up. Operand bits 6 and up: the format (0 data file, 1 SDF,
// 2 DELIMITED); bits 0-5: the number of FIELDS names. The stack holds, from
// the top: the DELIMITED character text (DELIMITED only), the names, the
// file name. A DELIMITED text that is empty, or whose first character could
// be taken for another format, means commas only.
void op_copy_setup() {
  require_open();
  int format = interp.operand >> 6;
  int n = interp.operand & 63;
  if (format > format_delimited) raise_error(err_bad_dcode);
  uint8_t c = static_cast<uint8_t>(format);
  if (format == format_delimited) {
    c = static_cast<uint8_t>(*value_text(pop_value()));
    if (c <= format_sdf || c == 0xFF) c = ',';
  }
  char names[64][dbf_name_length + 1];
  pop_field_names(n, names);
  WorkArea& s = areas[area_scratch];
  take_file_name(format == format_data ? kind_data : kind_text, s.file_name);
  DbfHeader target;
  target_structure(n, names, target);
  copying.format = c;
  copying.source_area = current_area;
  make_pairs(target);
  if (format == format_data) {
    create_scratch_file(target);
    return;
  }
  copying.target = target;
  TextTransfer& t = text_transfer;
  t.temp = temporary_name(s.file_name);
  t.handle = platform::file_create(t.temp);
  if (t.handle == -1) raise_error(err_create, s.file_name);
  t.writing = true;
  t.pos = 0;
}

// 33 COPY TO, one record: the current record into the target.
void op_copy_record() {
  WorkArea& from = areas[copying.source_area];
  if (from.record_number == 0) return;
  const uint8_t* record = record_bytes(from);
  if (copying.format != format_data) {
    if (text_transfer.handle == -1) raise_error(err_bad_dcode);
    write_line(record);
    return;
  }
  if (!area_open(area_scratch)) raise_error(err_bad_dcode);
  append_blank(area_scratch);
  WorkArea& s = areas[area_scratch];
  uint8_t* to = record_bytes(s);
  to[0] = record[0];
  const PairList& p = copying.pairs;
  for (int k = 0; k < p.count; ++k) {
    const FieldPair& pair = p.items[k];
    std::memcpy(to + pair.target_offset, record + pair.source_offset, pair.target_width);
  }
}

// 28 operand 0: COPY TO, finish.
void copy_finish() {
  if (text_transfer.handle != -1 && text_transfer.writing) {
    finish_text();
    return;
  }
  finish_scratch_file();
}
