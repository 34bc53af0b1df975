// Helpers shared by the arithmetic and operator tests: building values on
// the value stack by hand (independently of the code under test) and reading
// results back with a check of the internal number's rules.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/run_state.h"
#include "test_error_support.h"
#include "values/stack.h"

namespace testing_values {

// Pushes an internal number written as "-12.50", "0.001", "7", "0".
inline void push_number(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string ints, decs;
  for (; i < text.size() && text[i] != '.'; ++i) ints += text[i];
  if (i < text.size()) decs = text.substr(i + 1);
  size_t lead = 0;
  while (lead < ints.size() && ints[lead] == '0') ++lead;
  ints = ints.substr(lead);
  bool zero = ints.find_first_not_of('0') == std::string::npos &&
              decs.find_first_not_of('0') == std::string::npos;
  push_byte(0xCE);
  push_byte(static_cast<uint8_t>(0x80 | (negative && !zero ? 0x40 : 0) | decs.size()));
  push_byte(static_cast<uint8_t>(0x80 | (zero ? 0x40 : 0) | ints.size()));
  for (char c : ints + decs) push_byte(static_cast<uint8_t>(c));
  end_value();
}

// Pushes a number in text form, as a numeric field holds it ("  12.50").
inline void push_field_text(const std::string& text) {
  push_byte(0x4E);
  push_text(text.c_str());
}

inline void push_string(const std::string& text) {
  push_byte('C');
  push_text(text.c_str());
}

// The value whose data starts at pos, as text: numbers as "-12.50", "0.00";
// character values as C:'text'; logicals as L:T; others as their letter.
// Internal numbers are checked against every rule of the form, and a broken
// rule is reported as a test failure.
inline std::string describe(int pos) {
  const uint8_t* d = value_data(pos);
  uint8_t type = type_byte(pos);
  if (type == 0xCE) {
    uint8_t h0 = d[0], h1 = d[1];
    EXPECT_TRUE(h0 & 0x80) << "header 0 bit 7";
    EXPECT_TRUE(h1 & 0x80) << "header 1 bit 7";
    int dec = h0 & 0x3F, ints = h1 & 0x3F;
    std::string digits(reinterpret_cast<const char*>(d + 2));
    EXPECT_EQ(digits.size(), static_cast<size_t>(ints + dec)) << "digit count";
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    bool all_zero = digits.find_first_not_of('0') == std::string::npos;
    EXPECT_EQ(bool(h1 & 0x40), all_zero) << "zero bit";
    if (all_zero) {
      EXPECT_FALSE(h0 & 0x40) << "negative zero";
    }
    if (ints > 0) {
      EXPECT_NE(digits[0], '0') << "leading zero";
    }
    std::string out = (h0 & 0x40) ? "-" : "";
    out += ints ? digits.substr(0, static_cast<size_t>(ints)) : "0";
    if (dec) out += "." + digits.substr(static_cast<size_t>(ints));
    return out;
  }
  std::string data(reinterpret_cast<const char*>(d));
  switch (type) {
    case 'C':
      return "C:'" + data + "'";
    case 'L':
      return "L:" + data;
    case 0x4E:
      return "N:'" + data + "'";
    default:
      return std::string(1, static_cast<char>(type & 0x7F));
  }
}

// Pops the top value and describes it; the stack must then be empty.
inline std::string pop_result() {
  int pos = pop_value();
  std::string out = describe(pos);
  EXPECT_EQ(vstack.top, 0) << "values left on the stack";
  return out;
}

// Runs a handler with the given operand.
inline void run_op(void (*handler)(), uint16_t operand) {
  interp.operand = operand;
  handler();
}

// A fresh stack and switch word for each test.
class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_value_stack();
    interp.switches = 0x00FF;
  }
};

}  // namespace testing_values
