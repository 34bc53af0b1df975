// Memory files: SAVE and RESTORE against files in a scratch directory
// mapped as drive A, including damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "memvars/memfile.h"
#include "memvars/variables.h"
#include "platform/files.h"
#include "startup/start.h"
#include "values/stack.h"

namespace {

constexpr int op_restore_code = opcode_RESTORE, op_save_code = opcode_SAVE;

class Memfile : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    // Each test gets a fresh directory from the template, and that directory becomes drive A, so
    // file names without a drive resolve inside it.
    char tmpl[] = "/tmp/memfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    platform::map_drive('A', dir);
    platform::set_current_drive('A');
    platform::set_current_drive('A');
    reset_value_stack();
    clear_variables();
  }
  // Removes the scratch directory with everything the test wrote into it.
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string read(const std::string& name) {
    std::ifstream f(dir + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream f(dir + name, std::ios::binary);
    f << bytes;
  }
};

// Builds the value from a type byte followed by raw text, so bytes such as 0xFF reach the variable
// unchanged.
void store(const char* name, const std::string& text) {
  push_byte('C');
  push_text(text.c_str());
  int pos = pop_value();
  char n[16];
  std::snprintf(n, sizeof n, "%s", name);
  store_variable(pos, n);
}

// The data byte is the stored logical as given; the SAVE test writes "y" as 0xFF and "F" as 0x00.
void store_logical(const char* name, const char* data) {
  push_byte('L');
  push_text(data);
  int pos = pop_value();
  char n[16];
  std::snprintf(n, sizeof n, "%s", name);
  store_variable(pos, n);
}

std::string fetch(const char* name) {
  char n[16];
  std::snprintf(n, sizeof n, "%s", name);
  push_variable(n);
  int pos = pop_value();
  return std::string(1, type_of(pos)) + ":" + value_text(pos);
}

// Runs SAVE or RESTORE with the file name (and skeleton) pushed; returns the
// error number, 0 when none.
int run(int opcode, int operand, const char* file, const char* skeleton = nullptr) {
  if (skeleton) push_character(skeleton);
  push_character(file);
  interp.operand = static_cast<uint16_t>(operand);
  try {
    opcode_handlers[opcode]();
  } catch (const NumberedError& e) {
    return e.number;
  }
  return 0;
}

std::string names_in_use() {
  std::string out;
  for (int i = 0; i < variable_slots; ++i)
    if (entry_in_use(i)) out += std::string(out.empty() ? "" : " ") + variables.entries[i].name;
  return out;
}

// Expected bytes of one saved entry: the name padded with NULs to 11 bytes, the type letter with
// bit 0x80 set, width, two fixed bytes, decimals, then the value. For example, entry("X", 'C', 2,
// 0, "\x02ok") is 16 header bytes followed by 3 value bytes.
std::string entry(const std::string& name, char type, int width, int dec,
                  const std::string& value) {
  std::string e = name + std::string(11 - name.size(), '\0');
  e += static_cast<char>(type | 0x80);
  e += static_cast<char>(width);
  e += std::string("\x00\x64", 2);
  e += static_cast<char>(dec);
  return e + value;
}

TEST_F(Memfile, SaveLayoutOfCharacterAndLogicalEntries) {
  store("TENCHARSXY",
        "a\xFF"
        "b");
  store_logical("FLAG", "y");
  store_logical("OFF", "F");
  ASSERT_EQ(run(op_save_code, 0, "test"), 0);
  std::string file = read("TEST.MEM");
  // A character value is saved as a length byte and its bytes, with 0xFF written as 0x00; logical
  // true is saved as 0xFF and false as 0x00.
  std::string expect = entry("TENCHARSXY", 'C', 3, 0,
                             std::string("\x03"
                                         "a\x00"
                                         "b",
                                         4)) +
                       entry("FLAG", 'L', 0, 0, "\xFF") +
                       entry("OFF", 'L', 0, 0, std::string(1, '\0')) + "\x1A";
  // The data ends with the 0x1A marker, and zero bytes pad the file to a whole 512-byte block.
  ASSERT_EQ(file.size(), 512u);
  EXPECT_EQ(file.substr(0, expect.size()), expect);
  EXPECT_EQ(file.substr(expect.size()), std::string(512 - expect.size(), '\0'));

  // Back: 0x00 reads as 0xFF, any true character as "T".
  clear_variables();
  // A plain RESTORE (operand 0) clears the table first, so OTHER must be gone afterwards.
  store("OTHER", "gone");
  ASSERT_EQ(run(op_restore_code, 0, "TEST.MEM"), 0);
  EXPECT_EQ(names_in_use(), "TENCHARSXY FLAG OFF");
  EXPECT_EQ(fetch("TENCHARSXY"),
            "C:a\xFF"
            "b");
  EXPECT_EQ(fetch("FLAG"), "L:T");
  EXPECT_EQ(fetch("OFF"), "L:F");
}

TEST_F(Memfile, EmptySaveAndBlocks) {
  ASSERT_EQ(run(op_save_code, 0, "EMPTY"), 0);
  std::string file = read("EMPTY.MEM");
  ASSERT_EQ(file.size(), 512u);
  // With no variables, the end marker is the first byte and the file is still one full block.
  EXPECT_EQ(file[0], '\x1A');
  // Thirty long strings need several blocks; each is written whole.
  for (int i = 0; i < 30; ++i)
    store(("S" + std::to_string(i)).c_str(), std::string(60, static_cast<char>('A' + i % 26)));
  ASSERT_EQ(run(op_save_code, 0, "MANY"), 0);
  file = read("MANY.MEM");
  // Each entry is 16 header bytes, 1 length byte and 60 characters, plus one marker byte at the
  // end: 30 * 77 + 1 = 2311 bytes, rounded up to 2560.
  size_t data = 30 * (17 + 60) + 1;
  EXPECT_EQ(file.size(), (data + 511) / 512 * 512);
  EXPECT_EQ(file[data - 1], '\x1A');
  clear_variables();
  ASSERT_EQ(run(op_restore_code, 0, "MANY"), 0);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(fetch(("S" + std::to_string(i)).c_str()),
              "C:" + std::string(60, static_cast<char>('A' + i % 26)));
}

TEST_F(Memfile, LikeExceptAndAdditive) {
  for (const char* n : {"ALPHA", "BETA", "AB", "GAMMA"}) store(n, n);
  // LIKE.MEM gets ALPHA and AB; the lower-case skeleton matches because the command upper-cases
  // it. EXCEPT.MEM gets BETA and GAMMA.
  ASSERT_EQ(run(op_save_code, 1, "LIKE", "a*"), 0);
  ASSERT_EQ(run(op_save_code, 2, "EXCEPT", "A*"), 0);
  clear_variables();
  store("KEEP", "k");
  store("AB", "old");
  ASSERT_EQ(run(op_restore_code, 1, "LIKE"), 0);  // ADDITIVE
  // ADDITIVE keeps KEEP, replaces AB in its existing slot and appends ALPHA in the next free slot.
  EXPECT_EQ(names_in_use(), "KEEP AB ALPHA");
  EXPECT_EQ(fetch("AB"), "C:AB");
  ASSERT_EQ(run(op_restore_code, 0, "EXCEPT"), 0);
  EXPECT_EQ(names_in_use(), "BETA GAMMA");
  // An empty skeleton is error 18, and an existing file survives it.
  std::string before = read("LIKE.MEM");
  EXPECT_EQ(run(op_save_code, 1, "LIKE", "   "), 18);
  EXPECT_EQ(read("LIKE.MEM"), before);
}

TEST_F(Memfile, RestoreFromMissingFileHasClearedFirst) {
  store("A", "1");
  // Error 49 for a missing file; without ADDITIVE the table has already been cleared when the
  // error is raised.
  EXPECT_EQ(run(op_restore_code, 1, "NOSUCH"), 49);  // ADDITIVE keeps them
  EXPECT_EQ(names_in_use(), "A");
  EXPECT_EQ(run(op_restore_code, 0, "NOSUCH"), 49);
  EXPECT_EQ(names_in_use(), "");
  // An empty name restores nothing, without an error.
  store("B", "2");
  EXPECT_EQ(run(op_restore_code, 1, ""), 0);
  // A drive with no file name behaves like an empty name.
  EXPECT_EQ(run(op_restore_code, 1, "A:"), 0);
  EXPECT_EQ(names_in_use(), "B");
}

TEST_F(Memfile, DamagedFilesAreRefused) {
  std::string good = entry("X", 'C', 2, 0,
                           "\x02"
                           "ok");
  std::string number = entry("N", 'N', 10, 2, std::string("\x42\x12\x34\x50\x00\x00", 6));
  struct Case {
    const char* what;
    std::string bytes;
    int error;
    // Case bytes are written raw; restored lists the entries that stay in the table after the
    // error stops the restore.
    const char* restored;  // names stored before the refusal
  } cases[] = {
      {"no end marker", good, 51, "X"},
      {"cut inside an entry", good + good.substr(0, 9), 51, "X"},
      {"cut inside a string",
       good + entry("Y", 'C', 9, 0,
                    "\x09"
                    "abc"),
       51, "X"},
      {"empty file", "", 51, ""},
      {"unknown type", entry("D", 'D', 8, 0, "19860704") + "\x1A", 51, ""},
      {"bad BCD digit", entry("N", 'N', 10, 0, std::string("\x42\x1A\x00\x00\x00\x00", 6)) + "\x1A",
       51, ""},
      {"too many decimals",
       entry("N", 'N', 10, 70, std::string("\x42\x12\x00\x00\x00\x00", 6)) + "\x1A", 51, ""},
      {"invalid name", entry("1X", 'C', 1, 0, "\x01z") + "\x1A", 12, ""},
      {"end marker first", std::string("\x1A") + good, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_variables();
    reset_value_stack();
    write("BAD.MEM", c.bytes);
    // Error 51 marks a damaged file and 12 an invalid name. An end marker first ends the restore
    // at once, with no error and no entries.
    EXPECT_EQ(run(op_restore_code, 0, "BAD"), c.error);
    EXPECT_EQ(names_in_use(), c.restored);
  }
  // The name of a damaged file is in the message.
  write("BAD.MEM", good);
  push_character("bad");
  interp.operand = 0;
  try {
    opcode_handlers[op_restore_code]();
    FAIL();
  } catch (const NumberedError& e) {
    // The message carries the drive, the upper-cased name and the added .MEM extension.
    EXPECT_EQ(error_message(e.number, e.text.c_str()), "Error reading file  : A:BAD.MEM !");
  }
}

TEST_F(Memfile, NumbersRoundTrip) {
  // Text-form numbers (as a numeric field gives them) are stored in
  // internal form and saved packed.
  struct Case {
    const char* text;  // text-form number
    std::string packed;
    int width, dec;
    const char* back;  // internal data after RESTORE
  } cases[] = {
      {"123.45", std::string("\x42\x12\x34\x50\x00\x00", 6), 10, 2,
       "\x82\x83"
       "12345"},
      {"-0.005", std::string("\xBD\x50\x00\x00\x00\x00", 6), 10, 3,
       "\xC3\x80"
       "005"},
      {"123456789012", std::string("\x4B\x12\x34\x56\x78\x90", 6), 14, 0,
       "\x80\x8C"
       "123456789000"},
      {"0.00", std::string(6, '\0'), 10, 2,
       "\x82\xC0"
       "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    clear_variables();
    reset_value_stack();
    // 0x4E is 'N' followed by digits as text, the form a numeric field gives; storing it converts
    // the value to internal form.
    push_byte(0x4E);
    push_text(c.text);
    int pos = pop_value();
    char name[] = "NUM";
    store_variable(pos, name);
    ASSERT_EQ(run(op_save_code, 0, "NUM"), 0);
    // Width and decimals in the entry come from the number. For example, "123456789012" has width
    // 14, decimals 0, and only its first ten digits are kept in the packed bytes.
    std::string expect = entry("NUM", 'N', c.width, c.dec, c.packed) + "\x1A";
    EXPECT_EQ(read("NUM.MEM").substr(0, expect.size()), expect);
    clear_variables();
    ASSERT_EQ(run(op_restore_code, 0, "NUM"), 0);
    // Restoring gives the internal form, not the text. For example, "123.45" comes back as header
    // bytes 0x82 (2 decimals) and 0x83 (3 integer digits) followed by "12345".
    EXPECT_EQ(fetch("NUM"), std::string("N:") + c.back);
  }
}

}  // namespace

namespace {

// Every single-byte change of a valid memory file either restores or stops
// with a numbered error; nothing is read past the file or crashes.
TEST_F(Memfile, ByteFlipsOfAValidFile) {
  store("NAME", "some text \xFF");
  store_logical("FLAG", "T");
  push_integer(12345);
  int pos = pop_value();
  char n[] = "NUM";
  store_variable(pos, n);
  ASSERT_EQ(run(op_save_code, 0, "GOOD"), 0);
  // The three entries take 28 + 17 + 22 bytes, plus the marker, for 68 bytes; 80 bytes therefore
  // cover every entry, the marker and some padding.
  std::string good = read("GOOD.MEM").substr(0, 80);
  int restored = 0, refused = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    // Each byte is replaced in turn by zero, the end marker, 0xFF, the ASCII letters C and N, and
    // the original byte XOR 0x55.
    for (int value : {0x00, 0x1A, 0x43, 0x4E, 0xFF, good[i] ^ 0x55}) {
      std::string bad = good;
      bad[i] = static_cast<char>(value);
      write("BAD.MEM", bad);
      clear_variables();
      reset_value_stack();
      int error = run(op_restore_code, 0, "BAD");
      if (error == 0)
        ++restored;
      else
        ++refused;
      for (int v = 0; v < variable_slots; ++v)
        if (entry_in_use(v)) {
          // stored_value puts the type byte first and returns the length, so the buffer needs one
          // byte more than the limit.
          uint8_t bytes[stored_value_limit + 1];
          int len = stored_value(v, bytes);
          uint8_t type = bytes[0];
          // Whatever survives the damage must still be a character, logical or internal numeric
          // value, within the length limit.
          EXPECT_TRUE(type == 'C' || type == 'L' || type == 0xCE) << i;
          EXPECT_LE(len, stored_value_limit);
        }
    }
  }
  EXPECT_GT(restored, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
