// How the bulk commands move numbers between fields: re-formatted to the
// target's width and decimals (asterisks when they do not fit, never a cut
// prefix of the digits), sums of two field texts, and character values
// padded with blanks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/bulk.h"
#include "values/stack.h"

namespace {

std::string reformat(const char* text, int width, int decimals) {
  reset_value_stack();
  uint8_t out[64];
  std::memset(out, '?', sizeof out);
  reformat_number(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)),
                  width, decimals, out);
  EXPECT_EQ(out[width], '?') << "wrote past the field";
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(width));
}

std::string sum(const char* field, int decimals, const char* add) {
  reset_value_stack();
  uint8_t f[64];
  int width = static_cast<int>(std::strlen(field));
  std::memcpy(f, field, static_cast<size_t>(width));
  int top = vstack.top;
  add_number_into(f, width, decimals, reinterpret_cast<const uint8_t*>(add),
                  static_cast<int>(std::strlen(add)));
  EXPECT_EQ(vstack.top, top) << "the value stack is left as it was";
  return std::string(reinterpret_cast<char*>(f), static_cast<size_t>(width));
}

}  // namespace

TEST(BulkNumbers, Reformat) {
  struct Case {
    const char* text;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {"   1234.56", 5, 1, "*****"},  // does not fit: never "   12"
      {"     12.34", 5, 1, " 12.3"},  // decimals cut, not rounded
      {"  -1.25", 5, 1, " -1.2"},
      {"      ", 4, 2, "0.00"},  // blank is zero
      {"12AB", 3, 0, " 12"},     // reading stops at the first non-digit
      {"****", 3, 0, "  0"},     // asterisks of an overflowed field are no number
      {"7", 1, 0, "7"},
      {"99", 1, 0, "*"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reformat(c.text, c.width, c.decimals), c.expected) << c.text;
}

TEST(BulkNumbers, Sums) {
  EXPECT_EQ(sum("  1.50", 2, " 2.25"), "  3.75");
  EXPECT_EQ(sum("9", 0, "1"), "*");  // 10 does not fit one place
  EXPECT_EQ(sum("-1.0", 1, "  0.5"), "-0.5");
  EXPECT_EQ(sum("   ", 0, "4"), "  4");  // a blank field counts as zero
  EXPECT_EQ(sum(" 998", 0, "   1.99"), " 999");
}

TEST(BulkNumbers, MoveField) {
  FieldDescriptor c{};
  c.type = 'C';
  c.length = 6;
  uint8_t to[8];
  std::memset(to, 'x', sizeof to);
  move_field(c, to, reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(to), 7), "abc   x");
  move_field(c, to, reinterpret_cast<const uint8_t*>("abcdefghij"), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(to), 7), "abcdefx");
  FieldDescriptor n{};
  n.type = 'N';
  n.length = 4;
  n.decimals = 1;
  reset_value_stack();
  move_field(n, to, reinterpret_cast<const uint8_t*>("  12.75"), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(to), 4), "12.7");
}
