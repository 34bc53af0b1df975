// The data file header: checks made when a file is opened, the image kept
// while it is open, and the bytes written back.
#include <gtest/gtest.h>

#include <cstring>

#include "build_config.h"
#include "database/dbf.h"
#include "devices/output.h"
#include "test_dbf_support.h"

using namespace dbf_test;

namespace {

// Returns the error number read_header raises for these bytes when only the first length of them
// count as the file; the cases expect 0 for a good file.
int header_error(const Bytes& b, long length) {
  DbfHeader h{};
  return error_of([&] { read_header(h, b.data(), length, "A:X.DBF"); });
}

// The record length is 1 + 5 + 6 = 12 bytes, the deletion flag first; the second record is flagged
// deleted with '*'.
Layout two_fields() {
  Layout lay;
  lay.fields = {{"NAME", 'C', 5}, {"AMOUNT", 'N', 6, 2}};
  lay.records = {" Alice 12.50", "*Bob    3.00"};
  return lay;
}

}  // namespace

TEST(DbfHeader, OpeningChecks) {
  struct Case {
    const char* what;
    void (*change)(Bytes&);
    long length;  // -1: the whole file
    int error;
  };
  // With 32 descriptors of 16 bytes from byte 8, the table fills up to byte 520, so layout_bytes
  // puts the 0x0D terminator at 520 and not after a descriptor.
  Layout wide;
  for (int i = 0; i < 32; ++i) wide.fields.push_back({"F" + std::to_string(i), 'C', 2});
  const Bytes base = layout_bytes(two_fields());
  const Bytes full = layout_bytes(wide);
  const Case cases[] = {
      {"a good file", [](Bytes&) {}, -1, 0},
      {"version 3", [](Bytes& b) { b[0] = 3; }, -1, 57},
      {"version 0", [](Bytes& b) { b[0] = 0; }, -1, 57},
      {"65,535 records", [](Bytes& b) { b[1] = b[2] = 0xFF; }, -1, 66},
      {"65,535 records and version 3: the count is checked first",
       [](Bytes& b) { b[0] = 3, b[1] = b[2] = 0xFF; }, -1, 66},
      {"65,534 records", [](Bytes& b) { b[1] = 0xFE, b[2] = 0xFF; }, -1, 0},
      {"shorter than a header", [](Bytes&) {}, 520, 57},
      {"empty file", [](Bytes&) {}, 0, 57},
      {"no field", [](Bytes& b) { b[8] = 0x0D; }, -1, 57},
      {"record longer than 1,000 bytes",
       [](Bytes& b) {
         // The first two fields become 250 bytes long, and fields X and Y of 250 bytes are added
         // before a terminator at descriptor 4: 1 + 4 × 250 = 1,001 bytes, one past the limit.
         b[8 + 12] = 250, b[8 + 16 + 12] = 250, b[8 + 32] = 'X', b[8 + 32 + 12] = 250,
               b[8 + 48] = 'Y', b[8 + 48 + 12] = 250, b[8 + 64] = 0x0D;
       },
       -1, 57},
  };
  // Each case changes a fresh copy of base, so no change carries into the next case.
  for (const Case& c : cases) {
    Bytes b = base;
    c.change(b);
    EXPECT_EQ(header_error(b, c.length < 0 ? static_cast<long>(b.size()) : c.length), c.error)
        << c.what;
  }
  EXPECT_EQ(header_error(full, static_cast<long>(full.size())), 0) << "32 fields ended at 520";
  Bytes bad = full;
  // A space where the 0x0D stood leaves 32 descriptors with no terminator after them.
  bad[520] = 0x20;
  EXPECT_EQ(header_error(bad, static_cast<long>(bad.size())), 57) << "32 fields without terminator";
}

TEST(DbfHeader, ImageKeepsCountAndComputedLength) {
  Layout lay = two_fields();
  // The image takes the length the fields give, not the stored one.
  lay.stored_length = 371;  // disagrees with the fields (12)
  Bytes b = layout_bytes(lay);
  DbfHeader h{};
  read_header(h, b.data(), static_cast<long>(b.size()), "A:X.DBF");
  EXPECT_EQ(field_count(h), 2);
  EXPECT_FALSE(count_changed(h));
  EXPECT_EQ(record_length(h), 12);
  EXPECT_EQ(record_count(h), 2);
  // Records start after the 521-byte header, 12 bytes apart: 521, then 533, and the data ends at
  // 521 + 2 × 12 = 545.
  EXPECT_EQ(record_position(h, 1), 521u);
  EXPECT_EQ(record_position(h, 2), 533u);
  EXPECT_EQ(end_of_data(h), 545u);
  int offset = -1;
  EXPECT_EQ(find_field(h, "AMOUNT", &offset), 1);
  // AMOUNT starts after the flag byte and the 5 bytes of NAME.
  EXPECT_EQ(offset, 6);
  EXPECT_EQ(field_offset(h, 1), 6);
  EXPECT_EQ(find_field(h, "AMOUN", &offset), -1);
  EXPECT_EQ(find_field(h, "name", &offset), -1) << "names match exactly";

  // The file's bytes again, with version 2, the date and the computed length.
  uint8_t out[dbf_header_size];
  // The date text gives bytes 3 to 5 as 11, 30 and 86, and bytes 6 and 7 hold 12 low byte first.
  make_file_header(h, "11/30/86", out);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 11);
  EXPECT_EQ(out[4], 30);
  EXPECT_EQ(out[5], 86);
  EXPECT_EQ(out[6], 12);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(0, std::memcmp(out + 8, b.data() + 8, dbf_header_size - 8));
}

TEST(DbfHeader, TenCharacterNamesAreCut) {
  Layout lay;
  lay.fields = {{"ABCDEFGHIJ", 'C', 3}};
  lay.records = {" xyz"};
  Bytes b = layout_bytes(lay);
  DbfHeader h{};
  read_header(h, b.data(), static_cast<long>(b.size()), "A:X.DBF");
  int offset;
  // The stored name holds ten characters, so a longer name matches on its first ten, while a
  // nine-character name does not match.
  EXPECT_EQ(find_field(h, "ABCDEFGHIJKLM", &offset), 0);
  EXPECT_EQ(find_field(h, "ABCDEFGHI", &offset), -1);
}

TEST(DbfHeader, DateBytesFollowTheDateString) {
  struct Case {
    const char* text;
    uint8_t b[3];
  } cases[] = {{"03/07/85", {3, 7, 85}},
               {"07/03/85", {7, 3, 85}},
               {"00/00/00", {0, 0, 0}},
               {"12/31/99", {12, 31, 99}}};
  for (const Case& c : cases) {
    // The 9s show any byte that date_bytes leaves unwritten.
    uint8_t out[3] = {9, 9, 9};
    date_bytes(c.text, out);
    EXPECT_EQ(out[0], c.b[0]) << c.text;
    EXPECT_EQ(out[1], c.b[1]) << c.text;
    EXPECT_EQ(out[2], c.b[2]) << c.text;
  }
  // The string is made in the build's date order, and so are the bytes.
  set_system_date(1985, 3, 7);
  uint8_t out[3];
  date_bytes(output.system_date, out);
  // build::date_month_first decides whether the month or the day comes first in the system date
  // text.
  if (build::date_month_first) {
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 7);
  } else {
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 3);
  }
  EXPECT_EQ(out[2], 85);
}

TEST(DbfHeader, BuiltHeaderForNewFile) {
  FieldDescriptor f[2] = {};
  std::strcpy(f[0].name, "A");
  f[0].type = 'C';
  f[0].length = 4;
  std::strcpy(f[1].name, "B");
  f[1].type = 'L';
  f[1].length = 1;
  DbfHeader h;
  // The record length is 1 + 4 + 1 = 6 with no records, and the descriptor after the last field
  // starts with the 0x0D terminator.
  build_header(h, f, 2);
  EXPECT_EQ(field_count(h), 2);
  EXPECT_EQ(record_length(h), 6);
  EXPECT_EQ(record_count(h), 0);
  EXPECT_EQ(static_cast<uint8_t>(h.fields[2].name[0]), 0x0D);
}
