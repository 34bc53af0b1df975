// Index files with their data files: the real dBASE II indexes walked, found
// and changed through the work areas; maintenance of several indexes; the
// build of a new index and what it borrows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/run_state.h"
#include "database/indexing.h"
#include "database/workarea.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "test_dbf_support.h"
#include "test_ndx_support.h"
#include "values/stack.h"

using namespace dbf_test;
using namespace ndx_test;

namespace {

using KeyOf = std::function<std::string(const Independent&, unsigned record)>;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Opens A:DATA.DBF in area a with the listed index files, as USE does.
void use_indexed(int a, const std::string& data, const std::vector<std::string>& indexes) {
  select_area(a);
  close_area();
  WorkArea& wa = areas[a];
  std::snprintf(wa.file_name, file_name_size, "A:%s.DBF", data.c_str());
  for (size_t s = 0; s < indexes.size(); ++s)
    std::snprintf(wa.index_names[s], file_name_size, "A:%s.NDX", indexes[s].c_str());
  if (indexes.size() < index_slot_count) wa.index_names[indexes.size()][0] = 0;
  open_data_file(a);
  if (!indexes.empty()) index_open(wa);
  go_top();
}

// The records of a data file in key order (equal keys by record number),
// computed from the file bytes alone.
std::vector<unsigned> expected_order(const Independent& d, const KeyOf& key) {
  std::vector<unsigned> order;
  for (unsigned r = 1; r <= d.count; ++r) order.push_back(r);
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return key(d, a) < key(d, b); });
  return order;
}

std::vector<unsigned> walk(bool forward) {
  std::vector<unsigned> seen;
  WorkArea& wa = current();
  if (forward)
    go_top();
  else
    go_bottom();
  if (wa.record_number == 0) return seen;
  for (;;) {
    seen.push_back(wa.record_number);
    skip_records(forward ? 1 : -1);
    if (wa.at_eof || wa.at_bof) break;
    if (seen.size() > 70000) break;
  }
  if (!forward) std::reverse(seen.begin(), seen.end());
  return seen;
}

void find(const std::string& text) {
  reset_value_stack();
  push_character(text.c_str());
  op_find();
}

void replace(const char* field, const std::string& value) {
  reset_value_stack();
  push_character(value.c_str());
  vstack.operand_a = pop_value();
  ASSERT_TRUE(replace_field(current_area, field)) << field;
}

// The index file holds a sound tree whose pairs are exactly the data file's
// records under their keys.
void check_index_file(const ScratchDrive& drive, const std::string& index, const std::string& data,
                      const KeyOf& key) {
  Bytes n = read_file(drive.path(index + ".NDX"));
  Independent d(read_file(drive.path(data + ".DBF")));
  Walker w(n);
  ASSERT_EQ(w.check(), "") << index;
  std::vector<unsigned> order = expected_order(d, key);
  ASSERT_EQ(w.leaves.size(), order.size()) << index;
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(w.leaves[i].second, order[i]) << index << " at " << i;
    EXPECT_EQ(std::string(w.leaves[i].first.begin(), w.leaves[i].first.end()), key(d, order[i]))
        << index << " at " << i;
  }
}

struct RealPair {
  const char* data;
  const char* index;
  KeyOf key;
  const char* key_field;  // a field of the key, changed by the test
  std::function<std::string(const std::string&)> changed;
};

}  // namespace

// The real index files: each walked both ways in its own order with its data
// file, every key found with FIND, then a key changed and a record appended
// through it, leaving a sound tree of the right pairs.
TEST(NdxWorkArea, RealIndexesWalkFindAndChange) {
  const fs::path real = fs::path(shared_dir()) / "realdata" / "propmgr";
  auto field = [](const Independent& d, unsigned r, const char* name) {
    for (size_t i = 0; i < d.fields.size(); ++i)
      if (d.fields[i].name == name) return d.field(r, i);
    return std::string("?");
  };
  std::vector<RealPair> pairs = {
      {"CHART", "CHART", [&](const Independent& d, unsigned r) { return field(d, r, "ACCTNO"); },
       "ACCTNO", [](const std::string&) { return std::string("0500"); }},
      {"ACCOUNT", "ACCOUNT",
       [&](const Independent& d, unsigned r) {
         std::string data = field(d, r, "DATA");
         return data.substr(6, 4) + field(d, r, "DATE") + data.substr(4, 2);
       },
       "DATA", [](const std::string& old) { return "ZZ" + old.substr(2); }},
      {"PHONE", "PHONE",
       [&](const Independent& d, unsigned r) { return upper(field(d, r, "NAME")); }, "NAME",
       [](const std::string&) { return std::string("aardvark"); }},
      {"ACG", "LASTNAME",
       [&](const Independent& d, unsigned r) {
         return upper(field(d, r, "LASTNAME")) + upper(field(d, r, "FNAME"));
       },
       "FNAME", [](const std::string&) { return std::string("zed"); }},
      {"BUILD", "CODE", [&](const Independent& d, unsigned r) { return field(d, r, "BCODE"); },
       "BCODE", [](const std::string&) { return std::string("00"); }},
  };
  for (const RealPair& p : pairs) {
    SCOPED_TRACE(p.index);
    ScratchDrive drive;
    fs::copy_file(real / (std::string(p.data) + ".DBF"), drive.path(std::string(p.data) + ".DBF"));
    fs::copy_file(real / (std::string(p.index) + ".NDX"),
                  drive.path(std::string(p.index) + ".NDX"));
    Independent before(read_file(drive.path(std::string(p.data) + ".DBF")));
    std::vector<unsigned> order = expected_order(before, p.key);

    use_indexed(0, p.data, {p.index});
    EXPECT_EQ(walk(true), order);
    EXPECT_EQ(walk(false), order);
    for (size_t i = 0; i < order.size(); ++i) {
      std::string key = p.key(before, order[i]);
      find(key);
      // The first record of that key in index order.
      unsigned first = order[i];
      for (size_t j = 0; j < i; ++j)
        if (p.key(before, order[j]) == key) {
          first = order[j];
          break;
        }
      EXPECT_EQ(current().record_number, first) << key;
      EXPECT_FALSE(current().at_eof);
    }

    // Change the key of the last record in key order, then append one.
    go_record(order.back());
    begin_field_changes();
    std::string old;
    for (size_t i = 0; i < before.fields.size(); ++i)
      if (before.fields[i].name == p.key_field) old = before.field(order.back(), i);
    replace(p.key_field, p.changed(old));
    if (::testing::Test::HasFatalFailure()) return;
    op_replace_end();
    op_append_blank();
    begin_field_changes();
    replace(p.key_field, p.changed(old));
    op_replace_end();
    // The index follows: the two changed records are neighbours in its order.
    go_top();
    close_area();
    check_index_file(drive, p.index, p.data, p.key);
  }
}

// A stale real index: its pairs no longer match the records, so GOTO a
// record whose pair is missing is error 58; REINDEX mends it.
TEST(NdxWorkArea, StaleRealIndexAndReindex) {
  const fs::path real = fs::path(shared_dir()) / "realdata" / "propmgr";
  ScratchDrive drive;
  fs::copy_file(real / "TENANT.DBF", drive.path("TENANT.DBF"));
  fs::copy_file(real / "CODEA.NDX", drive.path("CODEA.NDX"));
  use_indexed(0, "TENANT", {"CODEA"});
  EXPECT_EQ(error_of([] { go_record(7); }), 0);
  std::string text;
  try {
    go_record(8);
    ADD_FAILURE() << "GOTO 8 found a pair the index does not hold";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 58);
    EXPECT_EQ(e.text, "A:CODEA.NDX");
  }
  op_reindex();
  EXPECT_EQ(error_of([] { go_record(8); }), 0);
  std::vector<unsigned> all;
  for (unsigned r = 1; r <= 14; ++r) all.push_back(r);
  EXPECT_EQ(walk(true), all);
  close_area();
  check_index_file(drive, "CODEA", "TENANT",
                   [](const Independent& d, unsigned r) { return d.field(r, 1); });
}

namespace {

Layout people(int n) {
  Layout lay;
  lay.fields = {{"NAME", 'C', 10}, {"CITY", 'C', 6}, {"AGE", 'N', 4, 1}};
  for (int i = 1; i <= n; ++i) {
    char rec[32];
    std::snprintf(rec, sizeof rec, " P%04d     C%02d   %4.1f", (i * 7919) % 10000, i % 13,
                  (i % 50) - 20.0);
    lay.records.push_back(rec);
  }
  return lay;
}

KeyOf name_key = [](const Independent& d, unsigned r) { return d.field(r, 0); };
KeyOf city_key = [](const Independent& d, unsigned r) { return d.field(r, 1) + d.field(r, 0); };

void index_on(const std::string& expression, const std::string& name) {
  // A build polls the keyboard.
  if (!platform::console_installed())
    platform::install_console(platform::make_headless_console({}));
  reset_value_stack();
  push_character(expression.c_str());
  push_character(name.c_str());
  op_index_on();
}

}  // namespace

// APPEND BLANK puts the new record's key into every listed index; REPLACE
// updates only the indexes whose key holds a replaced field, taking the old
// key of the others from the record as it was.
TEST(NdxWorkArea, MaintenanceOfListedIndexes) {
  ScratchDrive drive;
  write_file(drive.path("PEOPLE.DBF"), layout_bytes(people(60)));
  use_file(0, "PEOPLE");
  index_on("name", "BYNAME");
  index_on("city+name", "BYCITY");
  use_indexed(0, "PEOPLE", {"BYNAME", "BYCITY"});

  op_append_blank();
  EXPECT_EQ(current().record_number, 61);
  EXPECT_TRUE(current().at_eof);
  begin_field_changes();
  replace("NAME", "NEWBIE");
  replace("CITY", "C99");
  op_replace_end();
  go_record(10);
  begin_field_changes();
  replace("CITY", "C00");
  op_replace_end();
  // The master follows the current record after maintenance.
  EXPECT_EQ(current().record_number, 10);
  skip_records(1);
  EXPECT_FALSE(current().at_eof);
  close_area();
  check_index_file(drive, "BYNAME", "PEOPLE", name_key);
  check_index_file(drive, "BYCITY", "PEOPLE", city_key);
}

// REPLACE of a field that is in no key changes no index: the record's pair
// in a stale index is never looked for.
TEST(NdxWorkArea, ReplaceOutsideTheKeysTouchesNoIndex) {
  ScratchDrive drive;
  write_file(drive.path("PEOPLE.DBF"), layout_bytes(people(30)));
  use_file(0, "PEOPLE");
  index_on("name", "BYNAME");
  index_on("city+name", "BYCITY");
  use_file(0, "PEOPLE");
  go_record(4);
  begin_field_changes();
  replace("CITY", "STALE");  // BYCITY no longer holds record 4's pair
  use_indexed(0, "PEOPLE", {"BYNAME", "BYCITY"});
  go_record(4);
  begin_field_changes();
  reset_value_stack();
  push_integer(35);
  vstack.operand_a = pop_value();
  ASSERT_TRUE(replace_field(0, "AGE"));
  EXPECT_EQ(error_of([] { op_replace_end(); }), 0);
  // A key field of the stale index: its old pair is missing.
  begin_field_changes();
  replace("CITY", "C01");
  EXPECT_EQ(error_of([] { op_replace_end(); }), 58);
}

// A REPLACE while the index was not in use leaves it stale: GOTO of that
// record fails with error 58 until REINDEX.
TEST(NdxWorkArea, ReplaceWhileClosedThenReindex) {
  ScratchDrive drive;
  write_file(drive.path("PEOPLE.DBF"), layout_bytes(people(40)));
  use_file(0, "PEOPLE");
  index_on("name", "BYNAME");
  use_file(0, "PEOPLE");  // no index
  go_record(5);
  begin_field_changes();
  replace("NAME", "CHANGED");
  use_indexed(0, "PEOPLE", {"BYNAME"});
  EXPECT_EQ(error_of([] { go_record(5); }), 58);
  EXPECT_EQ(error_of([] { go_record(6); }), 0);
  op_reindex();
  EXPECT_EQ(error_of([] { go_record(5); }), 0);
  close_area();
  check_index_file(drive, "BYNAME", "PEOPLE", name_key);
}

// A build over more records than 13 pages hold twice over borrows the other
// area: it is closed during the build and comes back on its record with its
// index. A small build leaves it alone.
TEST(NdxWorkArea, LargeBuildBorrowsTheOtherArea) {
  ScratchDrive drive;
  write_file(drive.path("BIG.DBF"), layout_bytes(people(600)));
  write_file(drive.path("SMALL.DBF"), layout_bytes(people(30)));
  use_file(1, "SMALL");
  index_on("city+name", "SMALLX");
  go_record(17);
  areas[1].at_eof = true;  // to see that the area was restored by GOTO
  use_file(0, "BIG");
  index_on("name", "BIGX");
  EXPECT_EQ(current_area, 0);
  EXPECT_TRUE(current().at_eof) << "INDEX ON leaves EOF set";
  Independent big(read_file(drive.path("BIG.DBF")));
  EXPECT_EQ(current().record_number, expected_order(big, name_key).front());
  check_index_file(drive, "BIGX", "BIG", name_key);
  const WorkArea& other = areas[1];
  EXPECT_TRUE(area_open(1));
  EXPECT_TRUE(other.index_open);
  EXPECT_EQ(other.record_number, 17);
  EXPECT_FALSE(other.at_eof) << "restored through GOTO";
  select_area(1);
  skip_records(1);
  EXPECT_FALSE(current().at_eof);
  select_area(0);

  // Small: the other area keeps its state.
  write_file(drive.path("TINY.DBF"), layout_bytes(people(20)));
  use_file(0, "TINY");
  areas[1].at_eof = true;
  index_on("name", "TINYX");
  EXPECT_TRUE(areas[1].at_eof);
  close_all_databases();
  check_index_file(drive, "TINYX", "TINY", name_key);
  check_index_file(drive, "SMALLX", "SMALL", city_key);
}

// INDEX ON an empty file: a 1,024-byte file with one empty leaf, and GO TOP
// leaves no current record.
TEST(NdxWorkArea, IndexOnEmptyFile) {
  ScratchDrive drive;
  write_file(drive.path("EMPTY.DBF"), layout_bytes(people(0)));
  use_file(0, "EMPTY");
  index_on("name", "EMPTYX");
  EXPECT_EQ(current().record_number, 0);
  go_top();
  EXPECT_EQ(current().record_number, 0);
  close_area();
  Bytes n = read_file(drive.path("EMPTYX.NDX"));
  ASSERT_EQ(n.size(), 1024u);
  EXPECT_EQ(le16(n, 2), 1);
  EXPECT_EQ(le16(n, 4), 2);
  EXPECT_EQ(n[512], 0);
}
