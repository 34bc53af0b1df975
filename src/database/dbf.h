// The data file format (.DBF, dBASE II): a fixed header describing the fields,
// then fixed-length records, then an end-of-data mark. Reader and writer share
// the constants and the layout below.
//
// All numbers are little-endian and unsigned. The file is read and written in
// 512-byte blocks; block b covers bytes 512 x b to 512 x b + 511.
//
// File:
//   offset                  size    content
//   0                       521     header (DbfHeader)
//   521 + (n - 1) x L       L       record n, n = 1 .. record_count; L = record_length
//   after the last record   1..512  end-of-data mark: 0x1A up to the end of the
//                                   block in which the last record ends
//
// Header (521 bytes: 8 bytes of facts, 32 descriptors, 1 terminator byte):
//   offset  size    field
//   0       1       version: 2 in a file (any other value: not a data file)
//   1       2       record_count, 0 .. 65,534
//   3       3       update_date: three binary numbers 0..99, in the order the
//                   system date string holds them (month, day, year or day,
//                   month, year)
//   6       2       record_length: 1 (deletion flag) + sum of field lengths
//   8       16 x k  field descriptors, k = 1 .. 32, in record order
//   8+16k   1       0x0D ends the list; with 32 fields it is byte 520
//   rest            unused (ignored when read)
//
// Field descriptor (16 bytes):
//   0   11  name, up to 10 characters, upper case, 0x00-terminated
//   11  1   type "C", "N" or "L"
//   12  1   length (width in bytes)
//   13  2   address: not used to locate fields; copied as found, 0 when built here
//   15  1   decimals (N fields)
//
// Record: byte 0 is the deletion flag ("*" deleted, " " not), then the fields
// in descriptor order; a field's offset is 1 + the lengths of the fields
// before it. A new record is all blanks.
//
// While a file is open its header image in memory differs from the file in
// two places: byte 0 holds the field count (bit 7 set once records were
// appended) and bytes 6-7 hold the record length computed from the fields,
// never the stored one. make_file_header puts the file's own byte 0 back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

inline constexpr int dbf_block_size = 512;
inline constexpr int dbf_header_size = 521;
inline constexpr int dbf_version = 2;
inline constexpr int dbf_max_fields = 32;
inline constexpr int dbf_max_record_length = 1000;
inline constexpr int dbf_max_records = 65534;
inline constexpr int dbf_name_length = 10;
inline constexpr uint8_t dbf_field_end = 0x0D;
inline constexpr uint8_t dbf_end_mark = 0x1A;
inline constexpr uint8_t dbf_deleted = '*';
inline constexpr uint8_t dbf_count_changed = 0x80;  // bit 7 of byte 0 in memory

struct FieldDescriptor {
  char name[11];
  uint8_t type;
  uint8_t length;
  uint8_t address[2];
  uint8_t decimals;
};
static_assert(sizeof(FieldDescriptor) == 16);

struct DbfHeader {
  uint8_t version;  // in memory: field count | dbf_count_changed
  uint8_t record_count[2];
  uint8_t update_date[3];
  uint8_t record_length[2];
  FieldDescriptor fields[dbf_max_fields];
  uint8_t terminator;  // 0x0D after a full set of 32 descriptors
  uint8_t spare;
};
static_assert(sizeof(DbfHeader) == 522);
static_assert(offsetof(DbfHeader, fields) == 8);
static_assert(offsetof(DbfHeader, terminator) == 520);

inline int field_count(const DbfHeader& h) {
  return h.version & 0x7F;
}
inline bool count_changed(const DbfHeader& h) {
  return h.version & dbf_count_changed;
}
inline uint16_t record_count(const DbfHeader& h) {
  return get_u16(h.record_count);
}
inline void set_record_count(DbfHeader& h, unsigned n) {
  put_u16(h.record_count, n);
}
inline uint16_t record_length(const DbfHeader& h) {
  return get_u16(h.record_length);
}
// Type letter of a field as a value carries it (bit 7 cleared). A zero type
// byte would end a value on the stack, so it reads as "C".
inline char field_type(const FieldDescriptor& f) {
  char t = static_cast<char>(f.type & 0x7F);
  return t ? t : 'C';
}

// Checks the first bytes of a file (bytes_read of them at image) and makes
// the in-memory header image: error 66 for a record count above 65,534,
// error 57 for a file shorter than a header, a version other than 2, no
// field at all, 32 fields without the terminator, or a computed record
// length above 1,000 bytes (no dBASE II file has one, and a longer record
// would not fit the block window). Errors carry file_name.
void read_header(DbfHeader& h, const uint8_t* image, long bytes_read, const char* file_name);

// Record offset of field i: 1 + the lengths of the fields before it.
int field_offset(const DbfHeader& h, int i);

// Index of the field called name (compared exactly over at most 10
// characters) or -1; *offset receives its record offset.
int find_field(const DbfHeader& h, const char* name, int* offset);

// File offset of record n (n = record_count + 1 is the end-of-data position).
inline uint32_t record_position(const DbfHeader& h, uint32_t n) {
  return dbf_header_size + (n - 1) * uint32_t{record_length(h)};
}
inline uint32_t end_of_data(const DbfHeader& h) {
  return record_position(h, uint32_t{record_count(h)} + 1);
}

// The three date bytes of a system date string: pairs of digits, the slashes
// skipped ("03/07/85" gives 3, 7, 85).
void date_bytes(const char* date, uint8_t out[3]);

// The 521 bytes of the header as they go into the file: version 2 and the
// date of the given date string; the computed record length stays.
void make_file_header(const DbfHeader& h, const char* date, uint8_t out[dbf_header_size]);

// Builds an in-memory header image for a new file from its descriptors
// (k = 1 .. 32 of them): count 0, computed record length, terminator.
void build_header(DbfHeader& h, const FieldDescriptor* fields, int k);
