// Data files written by dBASE II itself: every record of every file reads
// exactly as its bytes say, and opening and reading them changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "database/workarea.h"
#include "test_dbf_support.h"

using namespace dbf_test;

namespace {

std::vector<fs::path> real_files() {
  std::vector<fs::path> out;
  fs::path root = fs::path(shared_dir()) / "realdata";
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".DBF") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// What a field pushes: its bytes, a zero byte as 0xFF.
std::string as_value(const std::string& stored) {
  std::string s = stored;
  for (char& c : s)
    if (c == 0) c = static_cast<char>(0xFF);
  return s;
}

// Files named .DBF that an application overwrites as scratch space, left on
// its disk holding other bytes: not data files at all.
bool is_scratch_file(const fs::path& file) {
  std::string name = file.filename().string();
  return file.parent_path().filename() == "dataflow" &&
         (name == "DATATEMP.DBF" || name == "HOLDATA.DBF");
}

// Such a file is refused with the numbered error of a file that is not a
// data file.
void expect_refused(const std::string& name) {
  select_area(0);
  close_area();
  std::snprintf(areas[0].file_name, file_name_size, "A:%s.DBF", name.c_str());
  try {
    open_data_file(0);
    ADD_FAILURE() << name << " opened as a data file";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 57) << e.text;
  }
}

}  // namespace

TEST(DbfRealData, EveryRecordReadsAsStored) {
  std::vector<fs::path> files = real_files();
  ASSERT_GE(files.size(), 10u) << "real data files under " << shared_dir();
  for (const fs::path& source : files) {
    SCOPED_TRACE(source.string());
    ScratchDrive drive;
    std::string name = source.stem().string();
    fs::copy_file(source, drive.path(name + ".DBF"));
    fs::permissions(drive.path(name + ".DBF"), fs::perms::owner_read | fs::perms::owner_write);
    if (is_scratch_file(source)) {
      expect_refused(name);
      continue;
    }
    Bytes original = read_file(source);
    Independent in(original);
    use_file(0, name);
    WorkArea& wa = areas[0];
    ASSERT_EQ(record_count(wa.header), in.count);
    ASSERT_EQ(record_length(wa.header), in.length);
    ASSERT_EQ(field_count(wa.header), static_cast<int>(in.fields.size()));
    EXPECT_EQ(wa.record_number, in.count ? 1 : 0);
    for (unsigned r = 1; r <= in.count; ++r) {
      go_record(r);
      EXPECT_EQ(is_deleted(), original[in.record_at(r)] == '*') << "record " << r;
      for (size_t i = 0; i < in.fields.size(); ++i) {
        std::string expect = std::string(1, in.fields[i].type) + as_value(in.field(r, i));
        ASSERT_EQ(fetched(0, in.fields[i].name.c_str()), expect)
            << "record " << r << " field " << in.fields[i].name;
      }
    }
    // The same records walked with SKIP, forward and back.
    if (in.count) {
      go_top();
      for (unsigned r = 1; r <= in.count; ++r) {
        ASSERT_EQ(wa.record_number, r);
        ASSERT_EQ(fetched(0, in.fields[0].name.c_str()),
                  std::string(1, in.fields[0].type) + as_value(in.field(r, 0)));
        skip_records(1);
      }
      EXPECT_TRUE(wa.at_eof);
      EXPECT_EQ(wa.record_number, in.count);
      for (unsigned r = in.count; r >= 1; --r) {
        ASSERT_EQ(wa.record_number, r);
        ASSERT_EQ(
            fetched(0, in.fields.back().name.c_str()),
            std::string(1, in.fields.back().type) + as_value(in.field(r, in.fields.size() - 1)));
        skip_records(-1);
      }
      EXPECT_TRUE(wa.at_bof);
    }
    EXPECT_EQ(error_of([&] { go_record(in.count + 1); }), 56) << "nothing after the last record";
    close_area();
    EXPECT_EQ(read_file(drive.path(name + ".DBF")), original) << "reading changed the file";
  }
}

TEST(DbfRealData, FieldsAsAnotherReaderSeesThem) {
  fs::path dir = fs::path(shared_dir()) / "realdata" / "misc";
  std::ifstream list(dir / "DBASE_02_FIELDS.txt");
  ASSERT_TRUE(list) << "field list";
  ScratchDrive drive;
  fs::copy_file(dir / "DBASE_02.DBF", drive.path("DBASE_02.DBF"));
  fs::permissions(drive.path("DBASE_02.DBF"), fs::perms::owner_read | fs::perms::owner_write);
  use_file(0, "DBASE_02");
  const DbfHeader& h = areas[0].header;
  std::string line;
  int i = 0;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    std::string name, type;
    int length, decimals;
    if (!(words >> name >> type >> length >> decimals) || type.size() != 1) continue;
    ASSERT_LT(i, field_count(h));
    EXPECT_EQ(std::string(h.fields[i].name), name);
    EXPECT_EQ(h.fields[i].type, type[0]);
    EXPECT_EQ(h.fields[i].length, length);
    // That reader shows 0 decimals everywhere; the file's own byte 15 says 3
    // for the two pay fields, as their stored texts ("   6.000") confirm.
    (void)decimals;
    ++i;
  }
  EXPECT_EQ(i, field_count(h));
  EXPECT_EQ(h.fields[12].decimals, 3);
  go_record(1);
  EXPECT_EQ(fetched(0, "PAYRATE"), "N   6.000");
  EXPECT_EQ(record_count(h), 9);
  // The stale record after the end-of-data mark stays out of reach.
  go_bottom();
  skip_records(1);
  EXPECT_EQ(areas[0].record_number, 9);
  EXPECT_TRUE(areas[0].at_eof);
  close_area();
}

TEST(DbfRealData, StoredLengthThatDisagreesIsMendedOnWrite) {
  fs::path source = fs::path(shared_dir()) / "realdata" / "propmgr" / "STATEMNT.DBF";
  ASSERT_TRUE(fs::exists(source));
  ScratchDrive drive;
  fs::copy_file(source, drive.path("STATEMNT.DBF"));
  fs::permissions(drive.path("STATEMNT.DBF"), fs::perms::owner_read | fs::perms::owner_write);
  Bytes original = read_file(source);
  ASSERT_EQ(u16(original, 6), 371u);
  use_file(0, "STATEMNT");
  EXPECT_EQ(record_length(areas[0].header), 1000);
  EXPECT_EQ(areas[0].record_number, 0);
  append_blank(0);
  close_area();
  Bytes b = read_file(drive.path("STATEMNT.DBF"));
  EXPECT_EQ(u16(b, 6), 1000u);
  EXPECT_EQ(u16(b, 1), 1u);
  EXPECT_EQ(b.size(), 1536u);  // 521 + 1000 = 1521, mark to 1536
  for (size_t i = 521; i < 1521; ++i) ASSERT_EQ(b[i], ' ');
  for (size_t i = 1521; i < 1536; ++i) ASSERT_EQ(b[i], 0x1A);
  // Header bytes other than count, date and length are those of the file.
  for (size_t i = 8; i < 521; ++i) ASSERT_EQ(b[i], original[i]) << i;
}
