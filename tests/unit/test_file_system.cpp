// The file interface: the host's files and the in-memory ones behave alike
// through DOS names; the fault layer fails exactly the calls it is told to;
// the readers turn those failures into errors 51 and 53; an index change cut
// short by an error is not written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_state.h"
#include "database/ndx.h"
#include "database/workarea.h"
#include "machine/caches.h"
#include "platform/faulty_files.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "test_dbf_support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileCall;
using platform::FileFault;
using platform::FileSystem;
using platform::OpenMode;

// Puts a file system in place for one test and the host's back after it.
struct Using {
  explicit Using(FileSystem& fs) { platform::use_file_system(&fs); }
  ~Using() { platform::use_file_system(nullptr); }
};

std::string read_all(int handle) {
  std::string out;
  char buffer[64];
  platform::file_seek(handle, 0);
  for (long n; (n = platform::file_read(handle, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  return out;
}

// The same operations through DOS names on drive M, whatever lies behind it.
void exercise_drive() {
  int h = platform::file_create("M:notes.txt");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::file_write(h, "hello world", 11), 11);
  EXPECT_EQ(platform::file_seek(h, 6), 6);
  char buffer[8];
  EXPECT_EQ(platform::file_read(h, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "wor");
  // The short-read rule: what the file does not hold reads as the fill byte.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(platform::file_read(h, buffer, 8, 0x01), 2);
  EXPECT_EQ(std::string(buffer, 8), std::string("ld") + std::string(6, '\x01'));
  EXPECT_EQ(platform::file_read(h, buffer, 4), 0);
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
  EXPECT_EQ(platform::file_size(h), 11);
  EXPECT_EQ(platform::file_truncate(h, 5), 0);
  EXPECT_EQ(platform::file_close(h), 0);

  h = platform::file_open("m:NOTES.TXT", OpenMode::read);
  ASSERT_GE(h, 0) << "names match ignoring case";
  EXPECT_EQ(read_all(h), "hello");
  EXPECT_EQ(platform::file_close(h), 0);
  EXPECT_EQ(platform::find_files("M:*.TXT"), std::vector<std::string>{"NOTES.TXT"});
  EXPECT_EQ(platform::file_rename("M:NOTES.TXT", "M:KEPT.TXT"), 0);
  EXPECT_EQ(platform::file_open("M:NOTES.TXT", OpenMode::read), -1);
  EXPECT_EQ(platform::file_delete("M:KEPT.TXT"), 0);
  EXPECT_TRUE(platform::find_files("M:*.*").empty());
  EXPECT_EQ(platform::file_open("M:../ESCAPE.TXT", OpenMode::read), -1);
}

TEST(FileSystem, HostAndMemoryFilesBehaveAlike) {
  fs::path dir = fs::temp_directory_path() / ("files-" + std::to_string(getpid()));
  fs::create_directories(dir);
  platform::map_drive('M', dir.string());
  exercise_drive();
  fs::remove_all(dir);

  platform::MemoryFileSystem memory;
  Using use(memory);
  platform::map_drive('M', "mem");
  exercise_drive();
  EXPECT_TRUE(memory.list("mem").empty());
}

TEST(FileSystem, FaultsFailOnlyTheNamedCalls) {
  platform::MemoryFileSystem memory;
  memory.contents("F") = {'a', 'b', 'c', 'd'};
  platform::FaultyFileSystem faulty(memory);
  faulty.add({FileCall::read, 2, ENOSPC});
  faulty.add({FileCall::write, 1, 0, 1});  // a short write of one byte
  faulty.add({FileCall::open, 2, EACCES});
  faulty.add({FileCall::close, 1, 0});
  int h = faulty.open("F", OpenMode::read_write);
  ASSERT_GE(h, 0);
  char b[4];
  EXPECT_EQ(faulty.read(h, b, 4, 0), 4);
  errno = 0;
  EXPECT_EQ(faulty.read(h, b, 4, 0), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(faulty.read(h, b, 4, 2), 2);
  EXPECT_EQ(faulty.write(h, "XY", 2, 0), 1);
  EXPECT_EQ(faulty.write(h, "XY", 2, 2), 2);
  EXPECT_EQ(std::string(memory.contents("F").begin(), memory.contents("F").end()), "XbXY");
  errno = 0;
  EXPECT_EQ(faulty.create("G"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(memory.exists("G"));
  errno = 0;
  EXPECT_EQ(faulty.close(h), -1);
  EXPECT_EQ(errno, EIO) << "no errno named: EIO";
  EXPECT_EQ(memory.close(h), -1) << "the failed close gave the handle back";
  EXPECT_EQ(faulty.calls(FileCall::read), 3);
  EXPECT_EQ(faulty.calls(FileCall::open), 2);
}

TEST(FileSystem, FaultListsOfTheEnvironmentHook) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"read:1", true},
      {"write:3:ENOSPC", true},
      {"seek:2:5", true},
      {"read:1:short=0", true},
      {"open:1,close:2", true},
      {"write:10:short=100", true},
      {"", false},
      {"read", false},
      {"read:0", false},
      {"peek:1", false},
      {"read:x", false},
      {"read:1:EWHAT", false},
      {"seek:1:short=3", false},
      {"read:1:2:3", false},
      {"read:1,", false},
      {"read:1:short=-1", false},
  };
  for (const Case& c : cases) {
    std::vector<FileFault> out;
    EXPECT_EQ(platform::parse_file_faults(c.text, out), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(out.empty()) << c.text;
    }
  }
  std::vector<FileFault> out;
  ASSERT_TRUE(platform::parse_file_faults("write:3:ENOSPC,read:2:short=7", out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].call, FileCall::write);
  EXPECT_EQ(out[0].nth, 3);
  EXPECT_EQ(out[0].error, ENOSPC);
  EXPECT_EQ(out[1].call, FileCall::read);
  EXPECT_EQ(out[1].keep, 7);
}

// The error a call raises, with its text.
std::string error_of(void (*f)()) {
  try {
    f();
  } catch (const NumberedError& e) {
    return error_message(e.number, e.text.c_str());
  }
  return "";
}

// Errors 51 and 53 of the code cache: the program files cannot be read or
// positioned in while a page is loaded.
TEST(FileSystem, CodeCacheReadAndSeekFailures) {
  platform::MemoryFileSystem memory;
  memory.contents("P.OV1").assign(8 * 1536, 4);
  memory.contents("P.OV2").assign(100, 0);
  platform::FaultyFileSystem faulty(memory);
  Using use(faulty);
  int c = platform::file_open_host("P.OV1");
  int t = platform::file_open_host("P.OV2");
  ASSERT_EQ(fill_caches(c, t), 0);
  faulty.add({FileCall::seek, faulty.calls(FileCall::seek) + 1, EIO});
  faulty.add({FileCall::read, faulty.calls(FileCall::read) + 2, EIO});
  auto page = [](int p) {
    interp.counter = p * 512;
    locate();
  };
  EXPECT_EQ(error_of([] {
              interp.counter = 6 * 512;
              locate();
            }),
            "Error positioning in file :  OVERLAY !");
  page(6);  // the next seek succeeds and so does its read
  EXPECT_EQ(error_of([] {
              interp.counter = 7 * 512;
              locate();
            }),
            "Error reading file  : OVERLAY !");
  EXPECT_EQ(code_cache.tag[code_cache.order[cache_entries - 1]], empty_tag)
      << "the buffer of the failed read belongs to no page";
  page(7);
  EXPECT_EQ(interp.ip[0], 4);
  platform::file_close(c);
  platform::file_close(t);
}

// Errors 51 and 53 of a data file: its record window cannot be read or
// positioned; the work area is then marked failed and not written back.
TEST(FileSystem, DataFileReadAndSeekFailures) {
  using namespace dbf_test;
  platform::MemoryFileSystem memory;
  Layout lay;
  lay.fields = {{"NAME", 'C', 100}};
  for (int i = 0; i < 200; ++i)
    lay.records.push_back(" REC" + std::to_string(1000 + i) + std::string(93, ' '));
  memory.contents("mem/PEOPLE.DBF") = layout_bytes(lay);
  platform::FaultyFileSystem faulty(memory);
  Using use(faulty);
  platform::map_drive('M', "mem");
  struct Case {
    FileCall call;
    const char* message;
  } cases[] = {{FileCall::seek, "Error positioning in file :  M:PEOPLE.DBF !"},
               {FileCall::read, "Error reading file  : M:PEOPLE.DBF !"}};
  for (const Case& c : cases) {
    reset_work_areas();
    select_area(area_primary);
    std::strcpy(areas[area_primary].file_name, "M:PEOPLE.DBF");
    open_data_file(area_primary);
    go_top();
    faulty.add({c.call, faulty.calls(c.call) + 1, EIO});
    EXPECT_EQ(error_of([] { go_record(190); }), c.message);
    EXPECT_TRUE(areas[area_primary].io_failed);
    long writes = faulty.calls(FileCall::write);
    close_all_databases();
    EXPECT_EQ(faulty.calls(FileCall::write), writes) << "a failed area is not written back";
  }
  EXPECT_EQ(memory.contents("mem/PEOPLE.DBF"), layout_bytes(lay));
}

// An insert that splits a full leaf fails at the write that makes the new
// page: closing the index afterwards writes none of its pages, only a header
// that every later opening refuses (the index lacks the record now), and
// otherwise leaves the file as it was before the insert began.
TEST(FileSystem, IndexChangeCutShortIsNotWrittenBack) {
  platform::MemoryFileSystem memory;
  platform::FaultyFileSystem faulty(memory);
  Using use(faulty);
  platform::map_drive('M', "mem");
  IndexTree t;
  ndx_create(t, "M:SPLIT.NDX", "CODE", 10, 0);
  auto insert = [&](int i) {
    char key[11];
    std::snprintf(key, sizeof key, "K%03d      ", i);
    ndx_set_key(t, reinterpret_cast<const uint8_t*>(key), 10);
    ndx_insert(t, static_cast<uint16_t>(i));
  };
  for (int i = 1; i <= 36; ++i) insert(i);
  ndx_close(t);
  std::vector<uint8_t> before = memory.contents("mem/SPLIT.NDX");
  ndx_open(t, "M:SPLIT.NDX");
  faulty.add({FileCall::write, faulty.calls(FileCall::write) + 1, ENOSPC});
  try {
    insert(37);
    ADD_FAILURE() << "the split did not fail";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, err_write);
  }
  EXPECT_TRUE(t.failed);
  long writes = faulty.calls(FileCall::write);
  ndx_close(t);
  EXPECT_EQ(faulty.calls(FileCall::write), writes + 1) << "the refusing header alone";
  EXPECT_FALSE(ndx_is_open(t));
  std::vector<uint8_t> after = memory.contents("mem/SPLIT.NDX");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[4] | after[5] << 8, 0) << "no next page";
  after[4] = before[4];
  after[5] = before[5];
  EXPECT_EQ(after, before);
  try {
    ndx_open(t, "M:SPLIT.NDX");
    ADD_FAILURE() << "the index that lost a change was opened";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, err_index_damaged);
  }
  EXPECT_FALSE(ndx_is_open(t));
}

}  // namespace
