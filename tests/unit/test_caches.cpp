// The code and text page caches: recency order, eviction, page crossing and
// the window overhang, over a real program file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "machine/caches.h"
#include "platform/files.h"

namespace {

class Caches : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("caches-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Ten pages; every instruction's operand is its own index.
    std::vector<uint8_t> code;
    for (int i = 0; i < 10 * 512; ++i) {
      code.push_back(4);
      code.push_back(static_cast<uint8_t>(i & 0xFF));
      code.push_back(static_cast<uint8_t>(i >> 8));
    }
    write("P.OV1", code);
    // Texts: byte 100 of window w is 'A' + w; an item straddles the end of window 0.
    std::vector<uint8_t> text(4 * 2048, 0);
    for (int w = 0; w < 4; ++w) text[w * 2048 + 100] = static_cast<uint8_t>('A' + w);
    const char straddle[] = "XYZ";
    std::copy(straddle, straddle + 4, text.begin() + 2046);
    write("P.OV2", text);
    int c = platform::file_open_host((dir_ / "P.OV1").string());
    int t = platform::file_open_host((dir_ / "P.OV2").string());
    ASSERT_EQ(fill_caches(c, t), 0);
    code_cache.reads = text_cache.reads = 0;
  }
  void TearDown() override {
    platform::file_close(code_cache.handle);
    platform::file_close(text_cache.handle);
    std::filesystem::remove_all(dir_);
  }
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  static int operand_at(int index) {
    interp.counter = index;
    locate();
    return interp.ip[1] | (interp.ip[2] << 8);
  }
  std::filesystem::path dir_;
};

TEST_F(Caches, StartFillsSixPagesAndWindowZero) {
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(code_cache.tag[i], i);
    EXPECT_EQ(code_cache.order[i], i);
  }
  EXPECT_EQ(text_cache.tag[0], 0);
  EXPECT_EQ(text_cache.tag[1], empty_tag);
  EXPECT_EQ(operand_at(3071), 3071);
  EXPECT_EQ(code_cache.reads, 0);
}

TEST_F(Caches, SeventhPageEvictsTheLeastRecentAndComesBackOnRevisit) {
  for (int p = 0; p < 6; ++p) operand_at(p * 512);  // order now 5,4,3,2,1,0
  EXPECT_EQ(operand_at(6 * 512 + 7), 6 * 512 + 7);  // reuses page 0's buffer
  EXPECT_EQ(code_cache.reads, 1);
  EXPECT_EQ(code_cache.tag[code_cache.order[0]], 6);
  EXPECT_EQ(operand_at(5 * 512), 5 * 512);  // still resident
  EXPECT_EQ(code_cache.reads, 1);
  EXPECT_EQ(operand_at(0), 0);  // page 0 was evicted: read again
  EXPECT_EQ(code_cache.reads, 2);
}

TEST_F(Caches, HitMovesToFrontAndShiftsOnlyTheEntriesBeforeIt) {
  uint8_t before[6];
  std::copy(code_cache.order, code_cache.order + 6, before);
  operand_at(before[3] * 512);
  EXPECT_EQ(code_cache.order[0], before[3]);
  EXPECT_EQ(code_cache.order[1], before[0]);
  EXPECT_EQ(code_cache.order[2], before[1]);
  EXPECT_EQ(code_cache.order[3], before[2]);
  EXPECT_EQ(code_cache.order[4], before[4]);
  EXPECT_EQ(code_cache.order[5], before[5]);
}

TEST_F(Caches, TextItemsAreReadFromOneWindowWithItsOverhang) {
  const uint8_t* item = fetch_text(2046);
  EXPECT_STREQ(reinterpret_cast<const char*>(item), "XYZ");
  EXPECT_EQ(text_cache.reads, 0);
  EXPECT_EQ(*fetch_text(2048 + 100), 'B');
  EXPECT_EQ(text_cache.reads, 1);
  EXPECT_EQ(*fetch_text(3 * 2048 + 100), 'D');
  EXPECT_EQ(*fetch_text(2048 + 100), 'B');
  EXPECT_EQ(text_cache.reads, 2);
  // Window 511 lies far beyond the file: a short read is no error.
  EXPECT_EQ(*fetch_text((1u << 20) - 1), 0);
}

// Instructions the file does not hold (a page past its end, the tail of a
// cut-off last page) read as the unassigned opcode, whatever page the reused
// buffer held before, so that the run stops with error 25.
TEST_F(Caches, BytesTheProgramFileLacksReadAsAnUnassignedOpcode) {
  std::filesystem::resize_file(dir_ / "P.OV1", (9 * 512 + 100) * 3);
  for (int p = 0; p < 10; ++p) operand_at(p * 512);  // every buffer holds a real page
  EXPECT_EQ(operand_at(9 * 512 + 99), 9 * 512 + 99);
  const int lacking[] = {9 * 512 + 100, 9 * 512 + 511, 12 * 512 + 5, 15 * 512};
  for (int index : lacking) {
    interp.counter = index;
    locate();
    EXPECT_EQ(interp.ip[0], code_fill) << index;
    EXPECT_EQ(interp.ip[1] | interp.ip[2] << 8, code_fill << 8 | code_fill) << index;
    interp.opcode = interp.ip[0];
    try {
      opcode_handlers[interp.opcode]();
      ADD_FAILURE() << "no error at " << index;
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, err_bad_dcode) << index;
    }
  }
}

TEST_F(Caches, TextBytesTheFileLacksReadAsZero) {
  for (int w = 0; w < 4; ++w) EXPECT_EQ(*fetch_text(w * 2048 + 100), 'A' + w);
  std::filesystem::resize_file(dir_ / "P.OV2", 2048 + 101);
  // Windows past the end evict the four read above; their buffers held texts.
  for (int w = 5; w < 10; ++w) EXPECT_EQ(*fetch_text(w * 2048 + 100), 0) << w;
  EXPECT_EQ(*fetch_text(2048 + 100), 'B');
  EXPECT_EQ(fetch_text(2048 + 101)[0], 0);
  EXPECT_EQ(*fetch_text(3 * 2048 + 100), 0);  // 'D' before the file was cut
}

}  // namespace
