// The pure pieces of the platform layer: DOS name matching, the name rules of
// the file layer, and the key script reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/keys.h"

namespace {

// The name part and the extension are matched separately and without regard to case. Worked:
// "SAL?.DBF" matches SAL.DBF, because "?" may match the end of the part, but it does not match
// SALES.DBF. A name longer than eight characters never matches.
TEST(DosNames, WildcardMatchingFollowsEightDotThree) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.DBF", "SALES.DBF", true},
      {"*.DBF", "sales.dbf", true},
      {"*.DBF", "SALES.NDX", false},
      {"S*.*", "SALES.DBF", true},
      {"S*.*", "TALES.DBF", false},
      {"SAL?S.DBF", "SALES.DBF", true},
      {"SAL?.DBF", "SAL.DBF", true},  // "?" also matches the end of the part
      {"SAL?.DBF", "SALES.DBF", false},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "A.TXT", false},  // no extension in the pattern
      {"????????.???", "ABCDEFGH.XYZ", true},
      {"AB*CD.TXT", "ABXYZ.TXT", true},      // text after * ignored
      {"*.DBF", "LONGFILENAME.DBF", false},  // not an 8.3 name
      {"*.D?F", "X.DBF", true},
      {"X.", "X", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::dos_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Creates a temporary directory named with the process id, holding a folder b with a mixed-case
// Sales.dbf, and maps that folder as drive B.
class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "b");
    std::ofstream(dir_ / "b" / "Sales.dbf") << "x";
    platform::map_drive('B', (dir_ / "b").string());
  }
  void TearDown() override {
    // Unmaps B before deleting the folder, so the drive does not outlive the directory it points
    // to.
    platform::map_drive('B', "");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

// An existing file keeps its host spelling, while a newly created name is stored in upper case.
// find_files reports both names in upper case.
TEST_F(FileNames, ExistingFilesMatchIgnoringCaseAndNewFilesAreUpperCase) {
  EXPECT_EQ(platform::host_path("B:SALES.DBF"), (dir_ / "b" / "Sales.dbf").string());
  EXPECT_EQ(platform::host_path("b:new.txt"), (dir_ / "b" / "NEW.TXT").string());
  int h = platform::file_create("B:new.txt");
  ASSERT_NE(h, -1);
  platform::file_close(h);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "b" / "NEW.TXT"));
  EXPECT_EQ(platform::find_files("B:*.*"), (std::vector<std::string>{"NEW.TXT", "SALES.DBF"}));
}

TEST_F(FileNames, NamesCannotLeaveTheirDrive) {
  // Each of these names has a parent step, a separator of either kind, or no file part at all.
  // Every one is expected to give an empty host path and -1 from both open and create.
  for (const char* bad : {"B:../x.dbf", "B:sub/x.dbf", "B:sub\\x.dbf", "B:..", "B:", ""}) {
    EXPECT_EQ(platform::host_path(bad), "") << bad;
    EXPECT_EQ(platform::file_open(bad, platform::OpenMode::read), -1) << bad;
    EXPECT_EQ(platform::file_create(bad), -1) << bad;
  }
}

TEST_F(FileNames, ReadsAreShortAtTheEndAndSeeksAreAbsolute) {
  int h = platform::file_open("B:SALES.DBF", platform::OpenMode::read_write);
  ASSERT_NE(h, -1);
  char buf[8] = {};
  // The file holds one byte, so a read of 8 returns 1. Seeking to 600 and writing one byte then
  // makes the size 601.
  EXPECT_EQ(platform::file_read(h, buf, 8), 1);
  EXPECT_EQ(platform::file_seek(h, 600), 600);
  EXPECT_EQ(platform::file_write(h, "y", 1), 1);
  EXPECT_EQ(platform::file_size(h), 601);
  EXPECT_EQ(platform::file_close(h), 0);
  // Once the handle is closed, reading through it returns -1.
  EXPECT_EQ(platform::file_read(h, buf, 1), -1);  // closed handle
}

TEST(KeyScript, BytesNamesBracesAndTildes) {
  std::vector<platform::ScriptKey> keys;
  std::string error;
  // Besides plain bytes, the script uses a newline (read as 13), "{{" for a literal brace, a tilde
  // inside braces that sets the tilde flag, and key names written in either case.
  ASSERT_TRUE(platform::parse_key_script(
      "a\n{ESC}{{{~ESC}{~x}{F10}{CTRL-P}{ALT-X}{SHIFT-F2}{ctrl-left}", keys, error))
      << error;
  struct Want {
    uint8_t ch, scan;
    bool tilde;
  } want[] = {{'a', 0x1E, false}, {13, 0x1C, false}, {27, 0x01, false}, {'{', 0, false},
              {27, 0x01, true},   {'x', 0x2D, true}, {0, 0x44, false},  {16, 0x19, false},
              {0, 0x2D, false},   {0, 0x55, false},  {0, 0x73, false}};
  ASSERT_EQ(keys.size(), std::size(want));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key.ch, want[i].ch) << i;
    EXPECT_EQ(keys[i].key.scan, want[i].scan) << i;
    EXPECT_EQ(keys[i].tilde, want[i].tilde) << i;
  }
}

TEST(KeyScript, MalformedScriptsAreRefused) {
  std::vector<platform::ScriptKey> keys;
  std::string error;
  // The script is refused for an unclosed brace and for an unknown name, and the error text names
  // the unknown key. {F11} is refused as well.
  EXPECT_FALSE(platform::parse_key_script("{ESC", keys, error));
  EXPECT_FALSE(platform::parse_key_script("{NOSUCHKEY}", keys, error));
  EXPECT_NE(error.find("NOSUCHKEY"), std::string::npos);
  EXPECT_FALSE(platform::parse_key_script("{F11}", keys, error));
}

}  // namespace

#include "devices/output.h"

namespace {

TEST(DateString, BothBuildOrdersOfTheSameDay) {
  // Nine bytes hold the eight characters plus the terminator. The last argument chooses whether
  // the month or the day comes first.
  char out[9];
  write_date_string(out, 1986, 7, 4, true);
  EXPECT_STREQ(out, "07/04/86");
  write_date_string(out, 1986, 7, 4, false);
  EXPECT_STREQ(out, "04/07/86");
  write_date_string(out, 2026, 12, 13, true);  // only the last two digits of the year
  EXPECT_STREQ(out, "12/13/26");
}

}  // namespace
