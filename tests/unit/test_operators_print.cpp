// The print action of ? for every type, in particular a field's number text,
// which end-to-end programs cannot push until fields exist: it is reformatted
// with the last field's width and decimals unless switch 15 is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands/opcode_handlers.h"
#include "devices/output.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "test_decimal_support.h"

using namespace testing_values;

namespace {

class PrintTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    if (!platform::console_installed())
      platform::install_console(platform::make_headless_console({}));
    transcript_ = std::tmpfile();
    ASSERT_NE(transcript_, nullptr);
    platform::console().transcript = transcript_;
    saved_ = output;
    output.device_mask = device_console;
  }
  void TearDown() override {
    platform::console().transcript = nullptr;
    std::fclose(transcript_);
    output = saved_;
  }
  // What reached the console since the last call.
  std::string printed() {
    std::fflush(transcript_);
    long end = std::ftell(transcript_);
    std::string out(static_cast<size_t>(end - read_), '\0');
    std::fseek(transcript_, read_, SEEK_SET);
    size_t got = std::fread(out.data(), 1, out.size(), transcript_);
    out.resize(got);
    read_ = end;
    std::fseek(transcript_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* transcript_ = nullptr;
  long read_ = 0;
  OutputState saved_;
};

TEST_F(PrintTest, EveryTypeWithAndWithoutSwitch15) {
  struct Case {
    void (*push)();
    int width, dec;  // the last field's
    bool switch15;
    const char* expected;
  } cases[] = {
      {[] { push_number("5"); }, 0, 0, false, " 5 "},
      {[] { push_number("-3"); }, 0, 0, false, " -3 "},
      {[] { push_number("-0.5"); }, 0, 0, true, " -0.5"},
      {[] { push_number("12.50"); }, 3, 0, false, " 12.50 "},  // internal: no reformatting
      {[] { push_field_text("  12.5"); }, 7, 2, false, "   12.50 "},
      {[] { push_field_text("  12.5"); }, 7, 2, true, "   12.5"},
      {[] { push_field_text("123456"); }, 4, 0, false, " **** "},
      {[] { push_field_text(" -1.239"); }, 6, 2, false, "  -1.23 "},
      {[] { push_field_text(" 42"); }, 0, 0, false, "  42 "},  // no field pushed yet
      {[] { push_string("AB"); }, 0, 0, false, "AB "},
      {[] { push_string("AB"); }, 0, 0, true, "AB"},
      {[] { push_string(""); }, 0, 0, false, " "},
      {[] { push_logical(true); }, 0, 0, false, ".T. "},
      {[] { push_text("Ly"); }, 0, 0, true, ".T."},
      {[] { push_text("LX"); }, 0, 0, false, ".F. "},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    c.switch15 ? set_switch(switch_raw_print) : clear_switch(switch_raw_print);
    output.last_field_width = c.width;
    output.last_field_decimals = c.dec;
    c.push();
    print_value();
    EXPECT_EQ(printed(), c.expected);
    EXPECT_EQ(vstack.top, 0);
  }
}

TEST_F(PrintTest, UndefinedAndInvalidAreError10) {
  push_undefined();
  EXPECT_EQ(error_of([] { print_value(); }), 10);
  reset_value_stack();
  push_invalid();
  EXPECT_EQ(error_of([] { print_value(); }), 10);
}

TEST_F(PrintTest, NumberThenTextSpacing) {
  // 5 then AB: blank, 5, blank, AB, blank; with switch 15: blank, 5, AB.
  push_number("5");
  print_value();
  push_string("AB");
  print_value();
  EXPECT_EQ(printed(), " 5 AB ");
  set_switch(switch_raw_print);
  push_number("5");
  print_value();
  push_string("AB");
  print_value();
  EXPECT_EQ(printed(), " 5AB");
}

TEST_F(PrintTest, SetHeadingKeepsSixtyCharacters) {
  push_string(std::string(70, 'H'));
  run_op(op_set_to, 2);
  EXPECT_EQ(std::string(output.report_heading), std::string(60, 'H'));
  run_op(op_set_to, 3);
  EXPECT_EQ(std::string(output.report_heading), "");
  push_string("Sales");
  run_op(op_set_to, 2);
  EXPECT_EQ(std::string(output.report_heading), "Sales");
  run_op(op_set_to, 9);  // an operand no compiler writes clears it too
  EXPECT_EQ(std::string(output.report_heading), "");
  push_number("5");
  EXPECT_EQ(error_of([] { run_op(op_set_to, 2); }), 15);
}

TEST_F(PrintTest, ZeroPadded) {
  EXPECT_EQ(zero_padded(5, 3), "005");
  EXPECT_EQ(zero_padded(12345, 3), "12345");
  EXPECT_EQ(zero_padded(0, 0), "0");
  EXPECT_EQ(zero_padded(7, 0), "7");
  EXPECT_EQ(zero_padded(65535, 6), "065535");
}

TEST_F(PrintTest, PrinterOnlyNarrowsAndRestores) {
  // Console on, printer off, alternate selected (a file is open).
  output.alternate_handle = 99;  // never written: nothing is printed here
  set_switch(switch_console);
  clear_switch(switch_printer);
  set_switch(switch_alternate);
  uint16_t switches = interp.switches;
  EXPECT_EQ(output.device_mask, device_console | device_alternate);
  printer_only();
  EXPECT_EQ(output.device_mask, device_printer | device_alternate);
  EXPECT_TRUE(test_switch(switch_printer));
  EXPECT_FALSE(test_switch(switch_console));
  restore_devices();
  EXPECT_EQ(output.device_mask, device_console | device_alternate);
  EXPECT_EQ(interp.switches, switches);
  // Without a file, switch 11 selects nothing.
  output.alternate_handle = -1;
  clear_switch(switch_alternate);
  set_switch(switch_alternate);
  EXPECT_EQ(output.device_mask, device_console);
}

}  // namespace
