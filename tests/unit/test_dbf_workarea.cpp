// Work areas over real files: the block window, record movement, appending,
// marking and replacing, and what reaches the file.
#include <gtest/gtest.h>

#include <cstring>

#include "core/run_state.h"
#include "database/dbf.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/files.h"
#include "test_dbf_support.h"

using namespace dbf_test;

namespace {

// A file of n records, one character field X of width - 1 bytes; record r
// holds the letter 'a' + r % 26 repeated.
Layout numbered(int n, int record_length) {
  Layout lay;
  lay.fields = {{"X", 'C', record_length - 1}};
  for (int r = 1; r <= n; ++r)
    lay.records.push_back(" " + std::string(record_length - 1, static_cast<char>('a' + r % 26)));
  return lay;
}

void store_character(const char* field, const char* text) {
  reset_value_stack();
  push_character(text);
  vstack.operand_a = pop_value();
  ASSERT_TRUE(replace_field(current_area, field)) << field;
}

void store_logical(const char* field, bool flag) {
  reset_value_stack();
  push_logical(flag);
  vstack.operand_a = pop_value();
  ASSERT_TRUE(replace_field(current_area, field)) << field;
}

struct SwitchOff {
  int n;
  explicit SwitchOff(int s) : n(s) {}
  ~SwitchOff() { interp.switches &= static_cast<uint16_t>(~(1u << n)); }
};

}  // namespace

TEST(DbfFile, NewEmptyFileIsOneKilobyte) {
  ScratchDrive drive;
  std::strcpy(output.system_date, "03/07/85");
  FieldDescriptor f[2] = {};
  std::strcpy(f[0].name, "NAME");
  f[0].type = 'C';
  f[0].length = 10;
  std::strcpy(f[1].name, "OK");
  f[1].type = 'L';
  f[1].length = 1;
  DbfHeader h;
  build_header(h, f, 2);
  std::strcpy(areas[area_scratch].file_name, "A:NEW.DBF");
  create_data_file(area_scratch, h);
  close_data_file(area_scratch);
  Bytes b = read_file(drive.path("NEW.DBF"));
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(u16(b, 1), 0u);
  EXPECT_EQ(b[3], 3);
  EXPECT_EQ(b[4], 7);
  EXPECT_EQ(b[5], 85);
  EXPECT_EQ(u16(b, 6), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[8])), "NAME");
  EXPECT_EQ(b[8 + 11], 'C');
  EXPECT_EQ(b[8 + 12], 10);
  EXPECT_EQ(b[40], 0x0D);
  for (size_t i = 521; i < 1024; ++i) ASSERT_EQ(b[i], 0x1A) << i;
}

TEST(DbfFile, AppendedRecordsLieWhereTheFormatSays) {
  ScratchDrive drive;
  std::strcpy(output.system_date, "11/30/86");
  Layout lay;
  lay.fields = {{"NAME", 'C', 5}, {"OK", 'L', 1}};
  lay.date[0] = 1;
  write_file(drive.path("T.DBF"), layout_bytes(lay));
  use_file(0, "T");
  EXPECT_EQ(current().record_number, 0);
  EXPECT_TRUE(current().at_eof);
  EXPECT_TRUE(current().at_bof);
  // Enough records of 7 bytes to run through several windows.
  const int n = 1000;
  for (int r = 1; r <= n; ++r) {
    append_blank(0);
    std::string name = std::to_string(r);
    store_character("NAME", name.c_str());
    store_logical("OK", r % 2);
  }
  close_area();
  Bytes b = read_file(drive.path("T.DBF"));
  Independent in(b);
  ASSERT_EQ(in.count, unsigned(n));
  EXPECT_EQ(in.length, 7u);
  EXPECT_EQ(b[3], 11);
  EXPECT_EQ(b[4], 30);
  EXPECT_EQ(b[5], 86);
  for (int r = 1; r <= n; ++r) {
    std::string name = std::to_string(r);
    name.resize(5, ' ');
    ASSERT_EQ(in.field(r, 0), name) << r;
    ASSERT_EQ(in.field(r, 1), r % 2 ? "T" : "F") << r;
    ASSERT_EQ(b[in.record_at(r)], ' ');
  }
  // The end-of-data mark runs to the end of the last record's block, and
  // the file ends there.
  size_t end = in.record_at(n + 1);
  size_t block_end = (end / 512 + 1) * 512;
  EXPECT_EQ(b.size(), block_end);
  for (size_t i = end; i < block_end; ++i) ASSERT_EQ(b[i], 0x1A) << i;
}

TEST(DbfFile, EndMarkIsAWholeBlockWhenRecordsEndOnABoundary) {
  ScratchDrive drive;
  // One record of 503 bytes ends exactly at 1024.
  Layout lay;
  lay.fields = {{"X", 'C', 251}, {"Y", 'C', 251}};
  write_file(drive.path("E.DBF"), layout_bytes(lay));
  use_file(0, "E");
  append_blank(0);
  close_area();
  Bytes b = read_file(drive.path("E.DBF"));
  ASSERT_EQ(b.size(), 1536u);
  for (size_t i = 521; i < 1024; ++i) ASSERT_EQ(b[i], ' ');
  for (size_t i = 1024; i < 1536; ++i) ASSERT_EQ(b[i], 0x1A);
}

TEST(DbfWindow, MovesByItsRules) {
  ScratchDrive drive;
  write_file(drive.path("W.DBF"), layout_bytes(numbered(300, 100)));
  use_file(0, "W");
  WorkArea& wa = areas[0];
  EXPECT_EQ(wa.first_block, 0u);
  EXPECT_EQ(wa.valid_blocks, 6);
  // Forward: the window starts at the block where the record starts.
  int moves = 0;
  uint32_t last = wa.first_block;
  for (int r = 1; r <= 300; ++r) {
    position_record(0, r);
    if (wa.first_block != last) ++moves, last = wa.first_block;
    uint32_t offset = 521 + (r - 1) * 100;
    ASSERT_EQ(wa.window[wa.record_pos + 1], 'a' + r % 26) << r;
    ASSERT_GE(offset / 512, wa.first_block);
    ASSERT_LT((offset + 100) / 512, wa.first_block + 6);
  }
  // 300 records of 100 bytes fill 60 blocks: one read per six blocks.
  EXPECT_LE(moves, 60 / 6 + 1);
  EXPECT_GE(moves, 60 / 6 - 1);
  // Below: the record at the window's end (eb - 5), never block 0.
  position_record(0, 10);  // offset 1421: sb 2, eb 2 -> 1 (eb < 7)
  EXPECT_EQ(wa.first_block, 1u);
  position_record(0, 30);  // offset 3421: sb 6, eb 6: still in blocks 1..6
  EXPECT_EQ(wa.first_block, 1u);
  // Beyond: first block = start block of the record.
  position_record(0, 40);  // offset 4421: sb 8
  EXPECT_EQ(wa.first_block, 8u);
  position_record(0, 200);  // sb 39
  position_record(0, 150);  // offset 15421, eb = 15521 / 512 = 30 -> 25
  EXPECT_EQ(wa.first_block, 25u);
  // Through an index: three blocks before the record.
  wa.index_open = true;
  position_record(0, 250);  // offset 25421: sb 49 -> 46
  EXPECT_EQ(wa.first_block, 46u);
  position_record(0, 2);  // sb 1 -> 1
  EXPECT_EQ(wa.first_block, 1u);
  wa.index_open = false;
}

TEST(DbfWindow, StraddlingRecordsAreReadAndWrittenWhole) {
  ScratchDrive drive;
  Layout lay = numbered(40, 100);
  write_file(drive.path("S.DBF"), layout_bytes(lay));
  Independent before(layout_bytes(lay));
  use_file(0, "S");
  // Record 6 spans blocks 1 and 2; record 26 spans blocks 5 and 6, across
  // the edge of the first window.
  for (int r : {6, 26, 31}) {
    go_record(r);
    std::string expect(99, static_cast<char>('a' + r % 26));
    EXPECT_EQ(fetched(0, "X"), "C" + expect) << r;
    store_character("X", std::string(99, 'Z').c_str());
  }
  close_area();
  Bytes b = read_file(drive.path("S.DBF"));
  Independent after(b);
  for (unsigned r = 1; r <= 40; ++r) {
    std::string expect = (r == 6 || r == 26 || r == 31) ? std::string(99, 'Z') : before.field(r, 0);
    ASSERT_EQ(after.field(r, 0), expect) << r;
  }
}

TEST(DbfWindow, ChangeInUnpaddedLastBlockReachesTheFile) {
  for (bool end_mark : {false, true}) {
    ScratchDrive drive;
    Layout lay = numbered(7, 100);
    lay.pad_to_block = false;
    lay.no_end_mark = !end_mark;
    Bytes original = layout_bytes(lay);
    ASSERT_NE(original.size() % 512, 0u);
    write_file(drive.path("U.DBF"), original);
    use_file(0, "U");
    go_record(7);  // ends at 1221, inside the partial block 2
    store_character("X", "changed");
    set_deletion(false);
    close_area();
    Bytes b = read_file(drive.path("U.DBF"));
    Independent in(b);
    EXPECT_EQ(in.field(7, 0), "changed" + std::string(92, ' '));
    EXPECT_EQ(b[in.record_at(7)], '*');
    for (unsigned r = 1; r < 7; ++r) EXPECT_EQ(in.field(r, 0), std::string(99, 'a' + r % 26));
    // Written back whole: the block is padded with the end-of-data mark.
    EXPECT_EQ(b.size() % 512, 0u);
    for (size_t i = in.record_at(8); i < b.size(); ++i) ASSERT_EQ(b[i], 0x1A) << i;
  }
}

TEST(DbfWindow, RecordsPastACutOffFileReadAsBlanks) {
  ScratchDrive drive;
  Layout lay = numbered(60, 100);
  Bytes b = layout_bytes(lay);
  b.resize(521 + 40 * 100 + 30);  // 40 whole records and part of the 41st
  write_file(drive.path("C.DBF"), b);
  use_file(0, "C");
  EXPECT_EQ(record_count(current().header), 60);
  go_record(5);  // the window holds blocks 0 to 5 of the file
  go_record(41);
  std::string expect41 = std::string(29, 'a' + 41 % 26) + std::string(70, ' ');
  EXPECT_EQ(fetched(0, "X"), "C" + expect41);
  EXPECT_FALSE(is_deleted());
  // After a window full of other records, a record the file does not hold
  // shows none of their bytes.
  go_record(30);
  for (int r : {59, 60, 45}) {
    go_record(r);
    EXPECT_EQ(fetched(0, "X"), "C" + std::string(99, ' ')) << r;
  }
  go_bottom();
  EXPECT_EQ(current().record_number, 60);
  store_character("X", "kept");
  close_area();
  Independent in(read_file(drive.path("C.DBF")));
  EXPECT_EQ(in.field(60, 0), "kept" + std::string(95, ' '));
  EXPECT_EQ(in.field(40, 0), std::string(99, 'a' + 40 % 26));
}

TEST(DbfWindow, StoredLengthWrongAndThirtyTwoFields) {
  ScratchDrive drive;
  Layout lay;
  std::string rec = " ";
  for (int i = 0; i < 32; ++i) {
    lay.fields.push_back({"F" + std::to_string(i), 'C', 3});
    rec += std::to_string(100 + i);
  }
  lay.records = {rec, rec};
  lay.stored_length = 50;  // wrong: the fields make 97
  write_file(drive.path("F.DBF"), layout_bytes(lay));
  use_file(0, "F");
  EXPECT_EQ(field_count(current().header), 32);
  go_record(2);
  EXPECT_EQ(fetched(0, "F31"), "C131");
  EXPECT_EQ(fetched(0, "F0"), "C100");
  store_character("F31", "xyz");
  close_area();
  Bytes b = read_file(drive.path("F.DBF"));
  EXPECT_EQ(u16(b, 6), 97u) << "the computed length is stored";
  EXPECT_EQ(b[520], 0x0D);
  Independent in(b);
  EXPECT_EQ(in.field(2, 31), "xyz");
  EXPECT_EQ(in.field(1, 31), "131");
}

TEST(DbfRecords, FullFileRefusesAppend) {
  ScratchDrive drive;
  Layout lay;
  lay.fields = {{"C", 'C', 1}};
  lay.records.assign(65534, " q");
  lay.records.back() = " z";
  write_file(drive.path("BIG.DBF"), layout_bytes(lay));
  use_file(0, "BIG");
  go_bottom();
  EXPECT_EQ(current().record_number, 65534);
  EXPECT_EQ(fetched(0, "C"), "Cz");
  EXPECT_EQ(error_of([] { append_blank(0); }), 66);
  EXPECT_EQ(record_count(current().header), 65534);
  close_area();
}

TEST(DbfRecords, LargeFileOffsetsPastSixteenBitBlocks) {
  ScratchDrive drive;
  // 70,000 blocks of data: block numbers do not fit 16 bits.
  Layout lay;
  lay.fields = {{"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 250}, {"D", 'C', 249}};
  std::string filler = " " + std::string(999, '.');
  lay.records.assign(36000, filler);
  lay.records.back() = " " + std::string(999, 'L');
  write_file(drive.path("HUGE.DBF"), layout_bytes(lay));
  use_file(0, "HUGE");
  go_bottom();
  EXPECT_EQ(fetched(0, "D"), "C" + std::string(249, 'L'));
  EXPECT_GT(current().first_block, 65535u);
  close_area();
}

TEST(DbfRecords, MovementFollowsTheStateTable) {
  ScratchDrive drive;
  write_file(drive.path("M.DBF"), layout_bytes(numbered(4, 3)));
  use_file(0, "M");
  WorkArea& wa = areas[0];
  auto state = [&] {
    return std::to_string(wa.record_number) + (wa.at_eof ? " eof" : "") + (wa.at_bof ? " bof" : "");
  };
  EXPECT_EQ(state(), "1");
  go_bottom();
  EXPECT_EQ(state(), "4");
  go_record(2);
  EXPECT_EQ(state(), "2");
  // From record 2 of 4, 2 + 3 passes the end: the last record, end of file.
  skip_records(3);
  EXPECT_EQ(state(), "4 eof");
  skip_records(3);
  EXPECT_EQ(state(), "4 eof");
  go_record(3);
  skip_records(1);
  EXPECT_EQ(state(), "4");
  skip_records(1);
  EXPECT_EQ(state(), "4 eof");
  go_record(2);
  skip_records(-10);
  EXPECT_EQ(state(), "1 bof");
  skip_records(-1);
  EXPECT_EQ(state(), "1 bof");
  go_top();
  EXPECT_EQ(state(), "1");
  EXPECT_EQ(error_of([] { go_record(5); }), 56);
  EXPECT_EQ(error_of([] { go_record(0); }), 56);
  // Appending: the new record is current and at the end.
  append_blank(0);
  EXPECT_EQ(wa.record_number, 5);
  EXPECT_EQ(fetched(0, "X"), "C  ");
  close_area();
}

TEST(DbfRecords, HiddenDeletedRecords) {
  ScratchDrive drive;
  Layout lay = numbered(5, 3);
  lay.records[0][0] = '*';
  lay.records[1][0] = '*';
  lay.records[4][0] = '*';
  write_file(drive.path("D.DBF"), layout_bytes(lay));
  use_file(0, "D");
  WorkArea& wa = areas[0];
  EXPECT_EQ(wa.record_number, 1) << "switch off: deleted records show";
  SwitchOff off(switch_hide_deleted);
  set_switch(switch_hide_deleted);
  go_top();
  EXPECT_EQ(wa.record_number, 3);
  EXPECT_FALSE(wa.at_eof);
  // A backward skip that reaches record 1 ends on record 3, not at the
  // beginning.
  go_record(4);
  skip_records(-5);
  EXPECT_EQ(wa.record_number, 3);
  EXPECT_FALSE(wa.at_bof);
  // Forward past the hidden last record: end of file on it.
  go_record(4);
  skip_records(1);
  EXPECT_EQ(wa.record_number, 5);
  EXPECT_TRUE(wa.at_eof);
  // Everything hidden: GO TOP ends at the end of file.
  for (int r = 1; r <= 5; ++r) {
    clear_switch(switch_hide_deleted);
    go_record(r);
    set_deletion(false);
  }
  set_switch(switch_hide_deleted);
  go_top();
  EXPECT_TRUE(wa.at_eof);
  close_area();
}

TEST(DbfRecords, DeleteKeepsTheDateReplaceChangesIt) {
  ScratchDrive drive;
  std::strcpy(output.system_date, "09/09/99");
  Layout lay = numbered(3, 4);
  write_file(drive.path("K.DBF"), layout_bytes(lay));
  use_file(0, "K");
  go_record(2);
  set_deletion(false);
  EXPECT_TRUE(is_deleted());
  areas[0].at_eof = true;
  set_deletion(false);  // already marked: nothing changes
  EXPECT_TRUE(areas[0].at_eof);
  set_deletion(true);
  EXPECT_FALSE(is_deleted());
  set_deletion(false);
  EXPECT_FALSE(areas[0].at_eof);
  close_area();
  Bytes b = read_file(drive.path("K.DBF"));
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b[5], 85);
  EXPECT_EQ(b[521 + 4], '*');
  EXPECT_EQ(b.size(), layout_bytes(lay).size());

  use_file(0, "K");
  go_record(3);
  store_character("X", "new");
  close_area();
  b = read_file(drive.path("K.DBF"));
  EXPECT_EQ(b[3], 9);
  EXPECT_EQ(b[4], 9);
  EXPECT_EQ(b[5], 99);
}

TEST(DbfRecords, ReplaceCutsPadsAndTranslatesZero) {
  ScratchDrive drive;
  Layout lay;
  lay.fields = {{"S", 'C', 5}, {"B", 'L', 1}};
  lay.records = {" abcdeT"};
  write_file(drive.path("R.DBF"), layout_bytes(lay));
  use_file(0, "R");
  begin_field_changes();
  store_character("S", "1234567");
  EXPECT_EQ(fetched(0, "S"), "C12345");
  EXPECT_TRUE(areas[0].old_record_saved);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(areas[0].old_record), 7), " abcdeT");
  store_character("s", "xy");  // names are upper-cased
  EXPECT_EQ(fetched(0, "S"), "Cxy   ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(areas[0].old_record), 7), " abcdeT")
      << "the record as it was before the command's first change";
  EXPECT_TRUE(field_was_replaced(areas[0], "S         "));
  EXPECT_FALSE(field_was_replaced(areas[0], "B"));
  // A value byte 0xFF is a character of code 0 in the record, and back.
  store_character("S",
                  "a\xFF"
                  "b");
  EXPECT_EQ(record_bytes(areas[0])[2], 0);
  EXPECT_EQ(fetched(0, "S"),
            "Ca\xFF"
            "b  ");
  // Wrong type, unknown field, closed area: refused.
  reset_value_stack();
  push_logical(true);
  vstack.operand_a = pop_value();
  EXPECT_FALSE(replace_field(0, "S"));
  EXPECT_FALSE(replace_field(0, "NOSUCH"));
  EXPECT_FALSE(replace_field(1, "S"));
  EXPECT_EQ(fetched(1, "S"), "<none>");
  begin_field_changes();
  EXPECT_FALSE(areas[0].old_record_saved);
  EXPECT_EQ(areas[0].replaced_fields, 0u);
  close_area();
}

TEST(DbfRecords, EmptyFileHasNoCurrentRecord) {
  ScratchDrive drive;
  Layout lay;
  lay.fields = {{"S", 'C', 3}};
  write_file(drive.path("Z.DBF"), layout_bytes(lay));
  use_file(0, "Z");
  WorkArea& wa = areas[0];
  EXPECT_EQ(wa.record_number, 0);
  EXPECT_TRUE(wa.at_eof && wa.at_bof);
  go_top();
  go_bottom();
  skip_records(1);
  skip_records(-1);
  EXPECT_EQ(wa.record_number, 0);
  EXPECT_TRUE(wa.at_eof && wa.at_bof);
  EXPECT_EQ(fetched(0, "S"), "C   ");
  store_character("S", "abc");  // no record: nothing to change
  set_deletion(false);
  EXPECT_FALSE(is_deleted());
  EXPECT_EQ(error_of([] { go_record(1); }), 56);
  close_area();
  EXPECT_EQ(read_file(drive.path("Z.DBF")), layout_bytes(lay)) << "nothing written";
}

TEST(DbfClose, OneAreaFailingDoesNotLoseTheOther) {
  ScratchDrive drive;
  write_file(drive.path("P.DBF"), layout_bytes(numbered(3, 4)));
  write_file(drive.path("Q.DBF"), layout_bytes(numbered(3, 4)));
  use_file(0, "P");
  use_file(1, "Q");
  go_record(2);
  store_character("X", "sec");
  select_area(0);
  go_record(1);
  store_character("X", "pri");
  // Take the primary file's handle away: its write-back fails.
  platform::file_close(areas[0].file_handle);
  int failed = error_of([] { close_all_databases(); });
  EXPECT_TRUE(failed == 52 || failed == 53) << failed;
  EXPECT_FALSE(area_open(0));
  EXPECT_FALSE(area_open(1));
  EXPECT_EQ(current_area, 0);
  EXPECT_EQ(Independent(read_file(drive.path("Q.DBF"))).field(2, 0), "sec");
}
