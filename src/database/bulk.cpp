/*
 * Supplies the scratch-file life cycle and the field moving that the bulk commands share.
 * create_scratch_file makes the target under its temporary name and marks it pending.
 * finish_scratch_file then closes and renames it, or drops it when it is empty and not to be kept;
 * abandon_scratch removes it instead. WholeFile gives files outside the scratch area the same
 * write-then-rename rule through its destructor. Numbers are re-formatted or summed by pushing
 * their text as values, formatting the result and restoring the stack top.
 */
#include "database/bulk.h"

#include <cstring>

#include "core/errors.h"
#include "platform/files.h"
#include "values/decimal.h"
#include "values/stack.h"

TextTransfer text_transfer;

namespace {

// The file the scratch area is making, while it is not complete.
struct PendingFile {
  bool active = false;
  bool keep_when_empty = true;
  std::string temp;
};
PendingFile pending;

// Closes the scratch file without writing anything more and removes the
// temporary file.
void discard_pending() {
  WorkArea& s = areas[area_scratch];
  if (area_open(area_scratch)) {
    s.io_failed = true;  // closing only gives the handle back
    // Any numbered error from this close is swallowed, since the temporary file is deleted next in
    // any case.
    try {
      close_data_file(area_scratch);
    } catch (const NumberedError&) {
    }
  }
  platform::file_delete(pending.temp);
  pending.active = false;
}

void close_text_transfer() {
  TextTransfer& t = text_transfer;
  if (t.handle != -1) platform::file_close(t.handle);
  t.handle = -1;
  // A text file being written is removed; one being read is only closed.
  if (t.writing) platform::file_delete(t.temp);
  t.writing = false;
}

// Pushes len bytes as a number in text form; a 0x00 byte (which would end
// the value) is pushed as 0xFF and reads as no digit.
void push_number_text(const uint8_t* text, int len) {
  push_byte('N');
  for (int i = 0; i < len; ++i) push_byte(text[i] ? text[i] : 0xFF);
  end_value();
}

}  // namespace

// For example, PEOPLE.DBF is written as PEOPLE.DBF~$$$.
std::string temporary_name(const char* name) {
  return std::string(name) + "~$$$";
}

WholeFile::~WholeFile() {
  if (!committed) platform::file_delete(temp);
}

// On a failed rename committed stays false, so the destructor still deletes the temporary file.
void WholeFile::commit() {
  if (platform::file_rename(temp, name) == -1) raise_error(err_create, name);
  committed = true;
}

void create_scratch_file(const DbfHeader& h, bool keep_when_empty) {
  WorkArea& s = areas[area_scratch];
  DbfHeader image = h;
  // Only the copy loses the count-changed bit; the caller's header is untouched.
  image.version &= static_cast<uint8_t>(~dbf_count_changed);
  pending.temp = temporary_name(s.file_name);
  pending.keep_when_empty = keep_when_empty;
  create_data_file(area_scratch, image, pending.temp.c_str());
  pending.active = true;
}

void finish_scratch_file() {
  WorkArea& s = areas[area_scratch];
  // Nothing made by create_scratch_file is pending, so the area is only closed.
  if (!pending.active) {
    close_data_file(area_scratch);
    return;
  }
  // An empty file that is not to be kept is dropped, and its name keeps the file it had.
  if (!pending.keep_when_empty && record_count(s.header) == 0) {
    discard_pending();
    return;
  }
  try {
    close_data_file(area_scratch);
  } catch (const NumberedError&) {
    platform::file_delete(pending.temp);
    pending.active = false;
    throw;
  }
  pending.active = false;
  if (platform::file_rename(pending.temp, s.file_name) == -1) {
    platform::file_delete(pending.temp);
    raise_error(err_create, s.file_name);
  }
}

void abandon_scratch() {
  close_text_transfer();
  if (pending.active) {
    discard_pending();
    return;
  }
  close_data_file(area_scratch);
}

void reformat_number(const uint8_t* text, int len, int width, int decimals, uint8_t* out) {
  // Whatever the conversion leaves on the value stack is dropped by restoring the saved top.
  int saved = vstack.top;
  push_number_text(text, len);
  vstack.operand_a = pop_value();
  char formatted[fixed_text_size];
  format_fixed(width, decimals, formatted);
  std::memcpy(out, formatted, static_cast<size_t>(width));
  vstack.top = saved;
}

void add_number_into(uint8_t* field, int width, int decimals, const uint8_t* text, int len) {
  int saved = vstack.top;
  // The field goes first, so the first pop yields the text as operand_b and the second the field
  // as operand_a. Both are loaded, and the sum popped into operand_a is formatted back over the
  // field.
  push_number_text(field, width);
  push_number_text(text, len);
  vstack.operand_b = pop_value();
  vstack.operand_a = pop_value();
  load_operand(0);
  load_operand(1);
  push_byte(type_internal_number);
  add_numbers();
  vstack.operand_a = pop_value();
  char formatted[fixed_text_size];
  format_fixed(width, decimals, formatted);
  std::memcpy(field, formatted, static_cast<size_t>(width));
  vstack.top = saved;
}

void move_field(const FieldDescriptor& target, uint8_t* to, const uint8_t* from, int from_width) {
  if (field_type(target) == 'N') {
    reformat_number(from, from_width, target.length, target.decimals, to);
    return;
  }
  // For example, a 12-byte source into an 8-byte target copies 8 bytes; a 5-byte source copies 5
  // and pads with 3 blanks.
  int n = from_width < target.length ? from_width : target.length;
  std::memcpy(to, from, static_cast<size_t>(n));
  std::memset(to + n, ' ', static_cast<size_t>(target.length - n));
}

void field_name_of(const char* text, char* out) {
  int n = 0;
  for (; n < dbf_name_length && text[n]; ++n) {
    char c = text[n];
    // Only a to z change; copying stops at 10 characters or the terminator, and out is always
    // terminated.
    out[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[n] = 0;
}

void pop_field_names(int n, char (*names)[dbf_name_length + 1]) {
  // Names come off the stack last first, so pushed A, B, C fill names[2] with C, then B, then A.
  for (int i = n - 1; i >= 0; --i) field_name_of(pop_name(), names[i]);
}

void target_structure(int n, const char (*names)[dbf_name_length + 1], DbfHeader& out) {
  const DbfHeader& from = current().header;
  if (n == 0) {
    out = from;
    out.version &= static_cast<uint8_t>(~dbf_count_changed);
    return;
  }
  FieldDescriptor fields[dbf_max_fields];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    int offset;
    int f = find_field(from, names[i], &offset);
    if (f < 0) raise_error(err_bad_field_name, names[i]);
    bool seen = false;
    // A name already kept is skipped, so NAME, AGE, NAME yields two descriptors, with k equal to
    // 2.
    for (int j = 0; j < k; ++j)
      if (std::strncmp(fields[j].name, names[i], dbf_name_length) == 0) seen = true;
    if (!seen) fields[k++] = from.fields[f];
  }
  build_header(out, fields, k);
}
