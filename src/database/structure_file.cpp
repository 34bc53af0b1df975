// Structure files. A structure file (written by COPY STRUCTURE EXTENDED,
// read by CREATE FROM) has one record per field of the structure it
// describes:
//
//   field        type  width  content
//   FIELD:NAME   C     10     the name, padded with blanks
//   FIELD:TYPE   C     1      "C", "N" or "L"
//   FIELD:LEN    N     3      the width, three digits ("010")
//   FIELD:DEC    N     3      the decimals, three digits ("000" for C and L)
#include "database/structure_file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "database/bulk.h"
#include "devices/output.h"
#include "platform/files.h"

namespace {

struct StructureField {
  const char* name;
  uint8_t type;
  uint8_t width;
};
constexpr StructureField structure_fields[] = {
    {"FIELD:NAME", 'C', 10},
    {"FIELD:TYPE", 'C', 1},
    {"FIELD:LEN", 'N', 3},
    {"FIELD:DEC", 'N', 3},
};
constexpr int structure_field_count = 4;

}  // namespace

void structure_header(DbfHeader& h) {
  FieldDescriptor f[structure_field_count] = {};
  for (int i = 0; i < structure_field_count; ++i) {
    std::strncpy(f[i].name, structure_fields[i].name, sizeof f[i].name - 1);
    f[i].type = structure_fields[i].type;
    f[i].length = structure_fields[i].width;
  }
  build_header(h, f, structure_field_count);
}

void put_three_digits(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>('0' + v / 100 % 10);
  p[1] = static_cast<uint8_t>('0' + v / 10 % 10);
  p[2] = static_cast<uint8_t>('0' + v % 10);
}

namespace {

// Offsets of the four fields in a structure file (error 54 naming a field
// the file does not have).
void locate_structure_fields(const DbfHeader& h, int* offsets, int* widths) {
  for (int i = 0; i < structure_field_count; ++i) {
    int f = find_field(h, structure_fields[i].name, &offsets[i]);
    if (f < 0) raise_error(err_bad_field_name, structure_fields[i].name);
    widths[i] = h.fields[f].length;
  }
}

// A decimal number written in a field: leading blanks, then digits.
int field_number(const uint8_t* p, int width) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  int v = 0;
  for (; i < width && p[i] >= '0' && p[i] <= '9'; ++i) {
    v = v * 10 + (p[i] - '0');
    if (v > 999) v = 999;
  }
  return v;
}

bool name_character(uint8_t c) {
  return std::isalnum(c) || c == ':';
}

// The descriptor described by one record of a structure file.
FieldDescriptor describe_field(const uint8_t* record, const int* offsets, const int* widths) {
  FieldDescriptor d{};
  const uint8_t* name = record + offsets[0];
  int name_width = widths[0] < dbf_name_length ? widths[0] : dbf_name_length;
  uint8_t first = static_cast<uint8_t>(std::toupper(name_width > 0 ? name[0] : ' '));
  bool good = first < 0x80 && std::isalpha(first);
  int n = 0;
  if (good) {
    d.name[n++] = static_cast<char>(first);
    for (; n < name_width && name[n] != ' '; ++n) {
      uint8_t c = static_cast<uint8_t>(std::toupper(name[n]));
      if (c >= 0x80 || !name_character(c)) {
        good = false;
        break;
      }
      d.name[n] = static_cast<char>(c);
    }
  }
  if (!good) {
    char text[dbf_name_length + 1];
    int k = 0;
    for (; k < name_width; ++k) text[k] = name[k] ? static_cast<char>(name[k]) : ' ';
    text[k] = 0;
    raise_error(err_bad_field_name, text);
  }
  uint8_t type = widths[1] > 0 ? static_cast<uint8_t>(std::toupper(record[offsets[1]])) : ' ';
  if (type != 'N' && type != 'C' && type != 'L') raise_error(err_bad_field_type, d.name);
  d.type = type;
  if (type == 'L') {
    d.length = 1;
    return d;
  }
  int width = field_number(record + offsets[2], widths[2]);
  int decimals = field_number(record + offsets[3], widths[3]);
  // A field of no bytes holds nothing and would confuse other readers.
  bool bad = width == 0 || (type == 'N' && (decimals > width || width > max_numeric_width)) ||
             (type == 'C' && (decimals != 0 || width > max_character_width));
  if (bad) raise_error(err_bad_field_type, d.name);
  d.length = static_cast<uint8_t>(width);
  d.decimals = static_cast<uint8_t>(decimals);
  return d;
}

}  // namespace

void structure_from_file(int a, DbfHeader& h) {
  WorkArea& s = areas[a];
  uint32_t count = record_count(s.header);
  if (count == 0 || count > dbf_max_fields) raise_error(err_too_many_fields, s.file_name);
  int offsets[structure_field_count], widths[structure_field_count];
  locate_structure_fields(s.header, offsets, widths);
  FieldDescriptor fields[dbf_max_fields];
  int length = 1;
  for (uint32_t r = 1; r <= count; ++r) {
    position_record(a, r);
    FieldDescriptor d = describe_field(record_bytes(s), offsets, widths);
    for (uint32_t j = 0; j + 1 < r; ++j)
      if (std::strncmp(fields[j].name, d.name, dbf_name_length) == 0)
        raise_error(err_bad_field_name, d.name);
    length += d.length;
    if (length > dbf_max_record_length) raise_error(err_record_too_long, s.file_name);
    fields[r - 1] = d;
  }
  build_header(h, fields, static_cast<int>(count));
}

void write_empty_file(const char* name, const DbfHeader& h) {
  std::string temp = temporary_name(name);
  int handle = platform::file_create(temp);
  if (handle == -1) raise_error(err_create, name);
  uint8_t image[2 * dbf_block_size];
  std::memset(image, dbf_end_mark, sizeof image);
  make_file_header(h, output.system_date, image);
  bool written = platform::file_write(handle, image, sizeof image) == long{sizeof image};
  bool closed = platform::file_close(handle) == 0;
  if (!written || !closed || platform::file_rename(temp, name) == -1) {
    platform::file_delete(temp);
    raise_error(written ? err_close : err_write, name);
  }
}
