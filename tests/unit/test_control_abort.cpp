// The abort for errors no program can raise on purpose (numbers without an
// entry, the overlay read error), its closing after every error (50, 52 and
// 53 included), a second error inside the report, and the final wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/control.h"
#include "memvars/variables.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "run/interpreter.h"
#include "values/stack.h"

namespace {

class AbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_value_stack();
    clear_variables();
    interp = Interpreter{};
    control = ControlState{};
    abort_in_progress = false;
    output.device_mask = device_console;
    screen_state = ScreenState{};
  }
  void TearDown() override {
    if (transcript_) std::fclose(transcript_);
    control = ControlState{};
    abort_in_progress = false;
  }

  // Runs the abort for the error with the given keys; returns the exit status.
  int abort_with(const NumberedError& e, const std::string& script) {
    std::vector<platform::ScriptKey> keys;
    std::string error;
    EXPECT_TRUE(platform::parse_key_script(script, keys, error)) << error;
    platform::install_console(platform::make_headless_console(std::move(keys)));
    transcript_ = std::tmpfile();
    platform::console().transcript = transcript_;
    try {
      abort_run(e);
    } catch (const ProcessEnd& end) {
      return end.status;
    }
    ADD_FAILURE() << "the abort returned";
    return -1;
  }

  std::string transcript() {
    std::string s;
    std::rewind(transcript_);
    for (int c; (c = std::fgetc(transcript_)) != EOF;) s += static_cast<char>(c);
    return s;
  }

  std::vector<std::string> screen() {
    const platform::Console& c = platform::console();
    std::vector<std::string> rows(c.snapshot, c.snapshot + platform::screen_rows);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  static size_t count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
  }

  std::FILE* transcript_ = nullptr;
};

std::vector<std::string> ctrl_c_screen(const std::string& message) {
  return {"",
          "",
          message,
          "",
          "",
          "",
          " ******** INTERNAL STATUS REPORT :",
          "",
          "       type ^P to turn on/off the printer, ^C to abort :",
          "",
          "",
          "          ++++++<<   ABORTING  MOVA !!   >>++++++",
          "",
          "                  ....... type any key"};
}

TEST_F(AbortTest, NumberWithoutEntryPrintsOperationError) {
  EXPECT_EQ(abort_with({30, ""}, "{CTRL-C}x"), exit_error_abort);
  EXPECT_EQ(screen(), ctrl_c_screen("OPERATION ERROR !"));
  std::string start = "\x07\r\n\r\nOPERATION ERROR !\r\n\r\n";
  EXPECT_EQ(transcript().substr(0, start.size()), start);
}

TEST_F(AbortTest, OverlayReadErrorShowsItsTextBetweenMessageAndSuffix) {
  EXPECT_EQ(abort_with({51, "OVERLAY"}, "{CTRL-C}q"), exit_error_abort);
  EXPECT_EQ(screen(), ctrl_c_screen("Error reading file  : OVERLAY !"));
}

TEST_F(AbortTest, ClosingRunsAfterEveryErrorClosingWritingAndPositioningIncluded) {
  // CLEAR drops the format procedure (switch 9): a visible sign that the
  // closing ran. After 50, 52 and 53 too, so that the files that did not
  // fail are closed complete (the one that failed is only given back).
  for (int number : {25, 30, 49, 50, 51, 52, 53, 66}) {
    set_switch(switch_format_procedure);
    abort_with({number, ""}, "{CTRL-C}x");
    EXPECT_FALSE(test_switch(switch_format_procedure)) << number;
    std::fclose(transcript_);
    transcript_ = nullptr;
  }
}

TEST_F(AbortTest, FinalWaitPassesOverCtrlS) {
  // If Ctrl-S ended the wait, x would still be unread and the poll below
  // would find nothing ready.
  abort_with({25, ""}, "{CTRL-C}{CTRL-S}{CTRL-S}x{~y}");
  EXPECT_EQ(platform::poll_console(), 'y');
}

TEST_F(AbortTest, WriteErrorInsideTheReportEndsTheRunWithoutLooping) {
  // Alternate output goes to a file open for reading only: the first block
  // written fails with error 52 while the report is printed. The abort shows
  // that message once, still closes (the alternate file that failed is only
  // given back, never written again) and ends with status 1.
  auto dir = std::filesystem::temp_directory_path() / "control_abort_test";
  std::filesystem::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir / "ALT.TXT").c_str(), "wb");
    std::fclose(f);
  }
  platform::map_drive('Q', dir.string());
  int handle = platform::file_open("Q:ALT.TXT", platform::OpenMode::read);
  ASSERT_NE(handle, -1);
  output.alternate_handle = handle;
  output.alternate_name = "Q:ALT.TXT";
  output.alternate_count = 500;
  set_switch(switch_alternate);
  set_switch(switch_format_procedure);

  EXPECT_EQ(abort_with({25, ""}, "x"), exit_error_abort);
  std::string t = transcript();
  EXPECT_EQ(count(t, "Error writing file  : Q:ALT.TXT !"), 1u) << t;
  EXPECT_EQ(count(t, "Unrecognizable dCode, incompatible OV1 file !"), 1u) << t;
  EXPECT_EQ(count(t, "ABORTING  MOVA"), 1u) << t;
  EXPECT_NE(t.find("Data base information :"), std::string::npos) << t;
  EXPECT_FALSE(test_switch(switch_format_procedure)) << "the closing runs after error 52 too";
  EXPECT_EQ(output.alternate_handle, -1) << "the alternate file that failed is given back";

  if (output.alternate_handle != -1) platform::file_close(handle);
  output.alternate_handle = -1;
  output.alternate_count = 0;
  output.alternate_failed = false;
  clear_switch(switch_alternate);
  std::filesystem::remove_all(dir);
}

}  // namespace
