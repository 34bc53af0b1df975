#include "database/dbf.h"

#include <cstring>

#include "core/errors.h"

void read_header(DbfHeader& h, const uint8_t* image, long bytes_read, const char* file_name) {
  // A file too short to hold a header would leave bytes in the image that the
  // file does not have; such a file is not a data file.
  if (bytes_read < dbf_header_size) raise_error(err_not_dbase_file, file_name);
  // Checked in a copy, so that a refused file never leaves an image that
  // looks open (a non-zero byte 0) behind.
  DbfHeader t;
  std::memcpy(&t, image, dbf_header_size);
  t.spare = 0;
  if (record_count(t) > dbf_max_records) raise_error(err_too_many_records, file_name);
  if (t.version != dbf_version) raise_error(err_not_dbase_file, file_name);
  int k = 0;
  unsigned length = 1;
  while (k < dbf_max_fields && static_cast<uint8_t>(t.fields[k].name[0]) != dbf_field_end) {
    length += t.fields[k].length;
    ++k;
  }
  if (k == dbf_max_fields && t.terminator != dbf_field_end)
    raise_error(err_not_dbase_file, file_name);
  // A file without fields would read as a closed area (field count 0), and a
  // record longer than 1,000 bytes is not a dBASE II record (nor would it fit
  // the block window).
  if (k == 0 || length > dbf_max_record_length) raise_error(err_not_dbase_file, file_name);
  t.version = static_cast<uint8_t>(k);
  put_u16(t.record_length, length);
  h = t;
}

int field_offset(const DbfHeader& h, int i) {
  int offset = 1;
  for (int j = 0; j < i; ++j) offset += h.fields[j].length;
  return offset;
}

int find_field(const DbfHeader& h, const char* name, int* offset) {
  int k = field_count(h);
  int at = 1;
  for (int i = 0; i < k; ++i) {
    const FieldDescriptor& f = h.fields[i];
    if (std::strncmp(f.name, name, dbf_name_length) == 0) {
      *offset = at;
      return i;
    }
    at += f.length;
  }
  return -1;
}

void date_bytes(const char* date, uint8_t out[3]) {
  int n = 0;
  const char* p = date;
  while (n < 3 && *p) {
    if (*p == '/') {
      ++p;
      continue;
    }
    int tens = *p++ - '0';
    int units = *p ? *p++ - '0' : 0;
    out[n++] = static_cast<uint8_t>(tens * 10 + units);
  }
  while (n < 3) out[n++] = 0;
}

void make_file_header(const DbfHeader& h, const char* date, uint8_t out[dbf_header_size]) {
  std::memcpy(out, &h, dbf_header_size);
  out[0] = dbf_version;
  date_bytes(date, out + 3);
}

void build_header(DbfHeader& h, const FieldDescriptor* fields, int k) {
  std::memset(&h, 0, sizeof h);
  unsigned length = 1;
  for (int i = 0; i < k; ++i) {
    h.fields[i] = fields[i];
    length += fields[i].length;
  }
  if (k < dbf_max_fields)
    h.fields[k].name[0] = static_cast<char>(dbf_field_end);
  else
    h.terminator = dbf_field_end;
  h.version = static_cast<uint8_t>(k);
  put_u16(h.record_length, length);
}
