// Decimal arithmetic, comparison and conversion: tables of worked cases,
// including the carry, borrow, scale and sign edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "devices/output.h"
#include "test_decimal_support.h"
#include "values/decimal.h"

using namespace testing_values;

namespace {

// One row of the arithmetic table: both operands and the expected result are number texts, and the
// result is compared with what pop_result prints for the value left on the stack.
struct ArithCase {
  const char* left;
  char op;  // + - * /
  const char* right;
  // Trailing zeros count here: "0.00" and "0" are different expected results, because the result
  // keeps a decimal count.
  const char* expected;
};

// Maps an operator character to the operand code given with op_binary: '-' is 32, '+' 33, '*' 34,
// and every other character, '/' included, falls to 35. Later tests pass 32, 33 and 34 directly
// for the same operations.
uint16_t arith_operand(char op) {
  switch (op) {
    case '-':
      return 32;
    case '+':
      return 33;
    case '*':
      return 34;
    default:
      return 35;
  }
}

// Adds nothing to ValuesTest; it only gives the decimal tests their own fixture name.
class DecimalTest : public ValuesTest {};

TEST_F(DecimalTest, ArithmeticTable) {
  const std::vector<ArithCase> cases = {
      // Sums keep the larger decimal count.
      {"1.5", '+', "2.25", "3.75"},
      {"0.1", '+', "0.2", "0.3"},
      {"99", '+', "1", "100"},
      {"999.99", '+', "0.01", "1000.00"},
      {"-99", '+', "-1", "-100"},
      {"-0.5", '+', "0.25", "-0.25"},
      {"-5", '+', "5", "0"},
      {"0", '+', "-3.5", "-3.5"},
      {"0.000", '+', "5", "5.000"},
      {"-5", '+', "0.00", "-5.00"},
      {"0.00", '+', "0", "0.00"},
      {"100", '+', "-0.01", "99.99"},
      {"0.001", '+', "-0.002", "-0.001"},
      // Carries and borrows across runs of eight digits.
      {"99999999", '+', "1", "100000000"},
      {"9999999.9", '+', "0.1", "10000000.0"},
      {"9999999999999999", '+', "1", "10000000000000000"},
      {"-99999999", '-', "1", "-100000000"},
      {"100000000", '-', "1", "99999999"},
      {"10000000000000000", '-', "0.5", "9999999999999999.5"},
      {"0.5", '-', "10000000000000000", "-9999999999999999.5"},
      {"12345678.87654321", '+', "87654321.12345679", "100000000.00000000"},
      // Carries and borrows across the eighteenth digit from the right.
      {"999999999999999999", '+', "1", "1000000000000000000"},
      {"0.999999999999999999", '+', "0.000000000000000001", "1.000000000000000000"},
      {"99999999999999999.9", '+', "99999999999999999.99", "199999999999999999.89"},
      {"1000000000000000000", '-', "0.000000000000000001", "999999999999999999.999999999999999999"},
      {"-999999999999999999.999999999999999999", '+', "-0.000000000000000001",
       "-1000000000000000000.000000000000000000"},
      {"1000000000000000000.5", '-', "1000000000000000000.25", "0.25"},
      // Differences.
      {"1.50", '-', "1.50", "0.00"},
      {"5", '-', "5", "0"},
      {"5.00", '-', "5", "0.00"},
      {"1", '-', "1.001", "-0.001"},
      {"1000", '-', "1", "999"},
      {"-2", '-', "-7", "5"},
      {"3", '-', "0", "3"},
      {"0", '-', "3", "-3"},
      {"0", '-', "0", "0"},
      // Products are exact: the decimal counts add up.
      {"2.50", '*', "4", "10.00"},
      {"1.5", '*', "1.5", "2.25"},
      {"0.10", '*', "0.10", "0.0100"},
      {"3", '*', "-0.5", "-1.5"},
      {"-2", '*', "-3", "6"},
      {"0", '*', "5.5", "0.0"},
      {"-4.25", '*', "0.00", "0.0000"},
      {"99999", '*', "99999", "9999800001"},
      {"999999999999999999", '*', "999999999999999999", "999999999999999998000000000000000001"},
      {"-0.000000001", '*', "1000000000000000000", "-1000000000.000000000"},
      {"999999999999999999", '*', "1000000000000000000", "999999999999999999000000000000000000"},
      {"0.001", '*', "0.001", "0.000001"},
      {"123456789012", '*', "98765.4321", "12193263112448712.0852"},
      // Quotients keep the larger decimal count and are truncated.
      {"10", '/', "4", "2"},
      {"10.0", '/', "4", "2.5"},
      {"1", '/', "3", "0"},
      {"1.00", '/', "3", "0.33"},
      {"-7", '/', "2", "-3"},
      {"7", '/', "-2", "-3"},
      {"-7", '/', "-2", "3"},
      {"0.001", '/', "0.02", "0.050"},
      {"7", '/', "0", "0"},
      {"0", '/', "7", "0"},
      {"7.5", '/', "0", "0.0"},
      {"0", '/', "0.00", "0.00"},
      {"1", '/', "1000", "0"},
      {"-1", '/', "3", "0"},
      {"-1.00", '/', "3", "-0.33"},
      {"100", '/', "0.5", "200.0"},
      {"2", '/', "0.001", "2000.000"},
      {"123456789", '/', "0.001", "123456789000.000"},
      {"1", '/', "7.000", "0.142"},
      // Around the limits of the 128-bit quotient: 36 dividend digits, 18
      // divisor digits.
      {"999999999999999999.999999999999999999", '/', "0.000000000000000001",
       "999999999999999999999999999999999999.000000000000000000"},
      {"999999999999999999", '/', "0.000000000000000003",
       "333333333333333333000000000000000000.000000000000000000"},
      {"12345678901234567.8", '/', "999999999999999999", "0.0"},
      {"-1", '/', "999999999999999999.9", "0.0"},
      {"99999999999999999.99999", '/', "-3.1415926", "-31830989161357204.6229004"},
      // Divisors too long for the quick path.
      {"1", '/', "0.333333333333333333333", "3.000000000000000000003"},
      {"100000000000000000000000000000", '/', "3333333333333333333333", "30000000"},
      {"99999999999999999999999999999999999999", '/', "99999999999999999999",
       "1000000000000000000"},
  };
  // Each case starts from an empty stack and pushes left before right, so the right operand is on
  // top when op_binary replaces both with the result. For example, "999.99" + "0.01" carries
  // through every digit and keeps two decimals, giving "1000.00".
  for (const ArithCase& c : cases) {
    reset_value_stack();
    push_number(c.left);
    push_number(c.right);
    run_op(op_binary, arith_operand(c.op));
    EXPECT_EQ(pop_result(), c.expected) << c.left << " " << c.op << " " << c.right;
  }
}

TEST_F(DecimalTest, ArithmeticOnFieldTexts) {
  // A numeric field arrives as its text and is read with the number parser.
  struct Case {
    const char* left;
    // When true, the operand is pushed as a field's raw text instead of as an internal number, so
    // the number parser must read it first.
    bool left_field;
    char op;
    const char* right;
    bool right_field;
    const char* expected;
  } cases[] = {
      {"  12.50", true, '+', "1", false, "13.50"},    {"      ", true, '+', "1", false, "1"},
      {" -3.0", true, '*', "2", false, "-6.0"},       {"10", false, '/', "   4", true, "2"},
      {"  -0.00", true, '-', "  0.5", true, "-0.50"}, {"12AB", true, '+', "+0003", true, "15"},
      {" 007.250", true, '+', "1", false, "8.250"},   {"*****", true, '+', "2", false, "2"},
  };
  // The mixed cases show how text is read. Blank text reads as 0 with no decimals, so blanks + 1
  // gives "1". Reading stops at the first character that is not part of a number, so "12AB" +
  // "+0003" is 12 + 3 = 15. "*****" reads as 0.
  for (const Case& c : cases) {
    reset_value_stack();
    c.left_field ? push_field_text(c.left) : push_number(c.left);
    c.right_field ? push_field_text(c.right) : push_number(c.right);
    run_op(op_binary, arith_operand(c.op));
    EXPECT_EQ(pop_result(), c.expected) << c.left << " " << c.op << " " << c.right;
  }
}

// The two results differ only in their first byte: the sum of -0.5 and 0.5 still carries one
// decimal and prints as "0.0", where 5 - 5 prints as "0".
TEST_F(DecimalTest, ZeroResultsCarryNoSign) {
  // 5 - 5 gives the zero bit and no sign; -0.5 + 0.5 keeps one decimal.
  push_number("5");
  push_number("5");
  run_op(op_binary, 32);
  // pop_value gives a position in the value stack, and value_data and describe read the value
  // stored there.
  int pos = pop_value();
  EXPECT_EQ(value_data(pos)[0], 0x80);
  EXPECT_EQ(value_data(pos)[1], 0xC0);
  EXPECT_EQ(value_data(pos)[2], 0);

  reset_value_stack();
  push_number("-0.5");
  push_number("0.5");
  run_op(op_binary, 33);
  pos = pop_value();
  EXPECT_EQ(value_data(pos)[0], 0x81);
  EXPECT_EQ(value_data(pos)[1], 0xC0);
  EXPECT_EQ(describe(pos), "0.0");
}

// The product must take the place of the two numbers only. The string pushed first is still below
// it and is popped afterwards. The scales add: 2 decimals times 1 decimal gives the 3 decimals of
// "-6172839450617283945.060".
TEST_F(DecimalTest, ResultReplacesOperandsOnTheStack) {
  push_string("below");
  push_number("12345678901234567890.12");
  push_number("-0.5");
  run_op(op_binary, 34);
  EXPECT_EQ(describe(pop_value()), "-6172839450617283945.060");
  EXPECT_EQ(pop_result(), "C:'below'");
}

// compare_numbers reads operand_a and operand_b and returns -1, 0 or 1. Scale does not matter, so
// "1.0" equals "1.00" and "0.10" equals "0.1".
TEST_F(DecimalTest, Comparisons) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  } cases[] = {
      {"-0.5", "-1", 1},       {"-1", "0", -1},      {"-2", "-1", -1},   {"1.0", "1.00", 0},
      {"0", "0.00", 0},        {"0", "-0.1", 1},     {"0.001", "0", 1},  {"10", "9.99", 1},
      {"-10", "-9.99", -1},    {"3", "-3", 1},       {"-3", "3", -1},    {"2.5", "2.50001", -1},
      {"-2.5", "-2.50001", 1}, {"100", "99.999", 1}, {"0.10", "0.1", 0}, {"0", "5", -1},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_number(c.left);
    push_number(c.right);
    // The right operand is on top, so it is popped first into operand_b; the left one follows into
    // operand_a.
    vstack.operand_b = pop_value();
    vstack.operand_a = pop_value();
    EXPECT_EQ(compare_numbers(), c.expected) << c.left << " vs " << c.right;
  }
  // Field text against an internal number.
  reset_value_stack();
  push_field_text(" 12.50");
  push_number("12.5");
  vstack.operand_b = pop_value();
  vstack.operand_a = pop_value();
  // The field text " 12.50" is parsed before comparing, so it equals the internal 12.5 despite the
  // padding and the extra decimal.
  EXPECT_EQ(compare_numbers(), 0);
}

TEST_F(DecimalTest, RelationsThroughTheOperator) {
  // Relation codes 0 >=, 1 <=, 2 <>, 3 =, 4 <, 5 > for 1 against 2, 2 and 3.
  const char* expected[3] = {"FTTFTF", "TTFTFF", "TFTFFT"};
  const char* rights[3] = {"2", "2.0", "1"};
  const char* lefts[3] = {"1", "2", "2"};
  // The pairs are 1 vs 2, 2 vs 2.0 and 2 vs 1, and the relation's operand code is 24 + rel. For 1
  // vs 2 the six answers are >= F, <= T, <> T, = F, < T and > F, which is the first row "FTTFTF".
  for (int k = 0; k < 3; ++k)
    for (int rel = 0; rel < 6; ++rel) {
      reset_value_stack();
      push_number(lefts[k]);
      push_number(rights[k]);
      run_op(op_binary, static_cast<uint16_t>(24 + rel));
      EXPECT_EQ(pop_result(), std::string("L:") + expected[k][rel])
          << lefts[k] << " rel " << rel << " " << rights[k];
    }
}

// With the switch off, = holds when the left string begins with the right one, so "ABCD" = "AB"
// and "X" = "" are true but "AB" = "ABCD" is false. With the switch on, the lengths must match as
// well, so even "AB " = "AB" fails.
TEST_F(DecimalTest, StringComparisonAndExactSwitch) {
  struct Case {
    const char* left;
    const char* right;
    bool equal_loose;  // switch 13 off
    bool equal_exact;  // switch 13 on
  } cases[] = {
      {"ABCD", "AB", true, false}, {"AB", "ABCD", false, false}, {"", "", true, true},
      {"X", "", true, false},      {"", "X", false, false},      {"AB ", "AB", true, false},
      {"AB", "AB ", false, false}, {"abc", "abc", true, true},   {"ABC", "ABD", false, false},
  };
  for (bool exact : {false, true}) {
    exact ? set_switch(switch_exact) : clear_switch(switch_exact);
    for (const auto& c : cases) {
      reset_value_stack();
      push_string(c.left);
      push_string(c.right);
      run_op(op_binary, 27);  // =
      std::string want = (exact ? c.equal_exact : c.equal_loose) ? "L:T" : "L:F";
      EXPECT_EQ(pop_result(), want) << "'" << c.left << "' = '" << c.right << "' exact " << exact;
    }
  }
  // Bytes compare unsigned; a prefix is smaller.
  clear_switch(switch_exact);
  reset_value_stack();
  // Byte 0xE9 is greater than 'z' only if bytes compare unsigned. Operand 29 is > and 28 is <,
  // following 24 + rel.
  push_string("\xE9");
  push_string("z");
  run_op(op_binary, 29);  // >
  EXPECT_EQ(pop_result(), "L:T");
  set_switch(switch_exact);
  push_string("AB");
  push_string("ABC");
  run_op(op_binary, 28);  // <
  EXPECT_EQ(pop_result(), "L:T");
}

// format_fixed writes operand_a right-aligned in width characters with dec decimals. Extra
// decimals are cut, not rounded: 0.999 becomes "0.9". A negative value keeps its sign even when
// the cut digits are zero, as in "-0.00" and "  -0". When the text does not fit, the whole width
// is filled with asterisks.
TEST_F(DecimalTest, FormatFixed) {
  struct Case {
    const char* number;
    int width, dec;
    const char* expected;
  } cases[] = {
      {"3.14159", 6, 2, "  3.14"},
      {"-2.5", 4, 0, "  -2"},
      {"123456", 5, 0, "*****"},
      {"0.5", 4, 2, "0.50"},
      {"-123", 3, 0, "***"},  // digits fill the width: no room for the sign
      {"-123", 4, 0, "-123"},
      {"5", 3, 2, "***"},  // width 3 with 2 decimals never fits
      {"12.5", 6, 3, "12.500"},
      {"12.5", 5, 3, "*****"},
      {"0", 5, 1, "  0.0"},
      {"-0.5", 5, 1, " -0.5"},
      {"-0.5", 4, 0, "  -0"},
      {"7", 1, 0, "7"},
      {"7", 0, 0, ""},
      {"0.999", 5, 1, "  0.9"},
      {"-0.001", 5, 2, "-0.00"},
      {"42", 8, 3, "  42.000"},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_number(c.number);
    vstack.operand_a = pop_value();
    char out[fixed_text_size];
    format_fixed(c.width, c.dec, out);
    EXPECT_EQ(std::string(out), c.expected) << c.number << " " << c.width << "," << c.dec;
  }
  // Widths of 259 and more give 259 asterisks.
  for (int width : {259, 300, 70000}) {
    reset_value_stack();
    push_number("1");
    vstack.operand_a = pop_value();
    char out[fixed_text_size];
    format_fixed(width, 0, out);
    EXPECT_EQ(std::string(out), std::string(259, '*')) << width;
  }
  // A field's text is read first.
  reset_value_stack();
  push_field_text("  -12.345");
  vstack.operand_a = pop_value();
  char out[fixed_text_size];
  format_fixed(8, 1, out);
  // The text " -12.345" is parsed and cut to one decimal, then padded to width 8.
  EXPECT_EQ(std::string(out), "   -12.3");
}

TEST_F(DecimalTest, NumberText) {
  // number_text must give back the pushed text exactly, including trailing zeros and the sign, so
  // the decimal count survives the round trip.
  for (const char* n : {"12.50", "-0.5", "0.00", "7", "0", "-123456789.000001"}) {
    reset_value_stack();
    push_number(n);
    vstack.operand_a = pop_value();
    char out[number_text_size];
    number_text(out);
    EXPECT_EQ(std::string(out), n);
  }
}

// push_register(false) parses the string in operand_a. It skips leading spaces and tabs, and a
// sign must touch its digits, so "- 5" reads as 0. Reading stops at a second point or at a letter.
// A negative zero loses its sign, so "-0.00" reads as "0.00", and "1." keeps no decimals.
TEST_F(DecimalTest, ParseNumber) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"12.50", "12.50"}, {"   -3.7", "-3.7"}, {"+5", "5"},       {"0007", "7"},
      {"-0.00", "0.00"},  {"", "0"},           {"      ", "0"},   {"12AB", "12"},
      {"ABC", "0"},       {".5", "0.5"},       {"-.25", "-0.25"}, {"1.", "1"},
      {"\t 9", "9"},      {"- 5", "0"},        {"1.2.3", "1.2"},  {"00.0100", "0.0100"},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_string(c.text);
    vstack.operand_a = pop_value();
    push_register(false);
    EXPECT_EQ(pop_result(), c.expected) << "'" << c.text << "'";
  }
}

// The conversion works in place on operand_a. The stack top stays 0, so nothing is pushed.
TEST_F(DecimalTest, ToInternalConvertsFieldText) {
  push_field_text("  -4.20");
  vstack.operand_a = pop_value();
  to_internal();
  EXPECT_TRUE(is_internal_number());
  EXPECT_EQ(describe(vstack.operand_a), "-4.20");
  EXPECT_EQ(vstack.top, 0);
}

// Results are limited to 63 digits. 63 nines plus 1 needs 64 integer digits. The two 40-decimal
// factors need 80 decimals. 10^40 times 10^30 needs 71 integer digits.
TEST_F(DecimalTest, TooManyDigitsIsError22) {
  const std::string nines63(63, '9');
  const std::string long40 = "0." + std::string(39, '0') + "1";
  struct Case {
    std::string left;
    char op;
    std::string right;
  } cases[] = {
      {nines63, '+', "1"},
      {"-" + nines63, '-', "1"},
      {nines63, '*', "10"},
      {long40, '*', long40},  // 80 decimals
      {nines63, '/', "0.1"},  // 64 integer digits
      {"1" + std::string(40, '0'), '*', "1" + std::string(30, '0')},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_number(c.left);
    push_number(c.right);
    EXPECT_EQ(error_of([&] { run_op(op_binary, arith_operand(c.op)); }), 22)
        << c.left << " " << c.op << " " << c.right;
  }
  // The largest results that fit are fine.
  reset_value_stack();
  push_number(nines63);
  push_number("-1");
  run_op(op_binary, 33);
  EXPECT_EQ(pop_result(), std::string(62, '9') + "8");
  reset_value_stack();
  push_number("0." + std::string(30, '0') + "3");
  push_number("0." + std::string(30, '0') + "3");
  run_op(op_binary, 34);
  EXPECT_EQ(pop_result(), "0." + std::string(61, '0') + "9");

  // VAL() of a long digit string.
  reset_value_stack();
  // A string of 71 digits cannot be parsed into a number, so the parse itself raises error 22.
  push_string("1" + std::string(70, '0'));
  vstack.operand_a = pop_value();
  EXPECT_EQ(error_of([] { push_register(false); }), 22);
  // A field text wider than 126 digits cannot even be read.
  reset_value_stack();
  // The 130-digit text is rejected while it is read, before any formatting.
  push_field_text(std::string(130, '1'));
  vstack.operand_a = pop_value();
  char out[fixed_text_size];
  EXPECT_EQ(error_of([&] { format_fixed(10, 0, out); }), 22);
}

// The width is 103: 100 digits, a point and one decimal make 102, leaving one leading space.
// operand_a holds the plain 100-digit text, which is less than the same text with ".5".
TEST_F(DecimalTest, WideFieldTextsStillCompareAndFormat) {
  // A 100-digit field text is read (up to 126 digits per side) and compares
  // and formats; only arithmetic results are held to 63 digits.
  std::string big(100, '7');
  push_field_text(big);
  push_field_text(big + ".5");
  vstack.operand_b = pop_value();
  vstack.operand_a = pop_value();
  EXPECT_EQ(compare_numbers(), -1);
  char out[fixed_text_size];
  format_fixed(103, 1, out);
  EXPECT_EQ(std::string(out), " " + big + ".0");
}

TEST_F(DecimalTest, DamagedInternalNumbersAreReadSafely) {
  // Leading zeros, a wrong zero bit, bytes that are not digits and a number
  // cut short are read as the digits they spell; results are well formed.
  struct Case {
    std::vector<uint8_t> bytes;  // after the type byte, without terminator
    const char* plus_one;
  } cases[] = {
      {{0x80, 0x83, '0', '0', '7'}, "8"},
      {{0x80, 0xC1, '5'}, "6"},         // zero bit set on 5
      {{0xC0, 0x81, '0'}, "1"},         // negative zero
      {{0x81, 0x81, '4', 'x'}, "5.0"},  // not a digit: 0
      {{0x80, 0x83, '1'}, "101"},       // digits missing: zeros
      {{0x80}, "1"},                    // header 1 missing
      {{}, "1"},                        // no headers at all
  };
  // Each damaged value is built by hand from a type byte, the listed bytes and end_value. Adding 1
  // then shows how its digits were read.
  for (const auto& c : cases) {
    reset_value_stack();
    push_byte(0xCE);
    for (uint8_t b : c.bytes) push_byte(b);
    end_value();
    push_number("1");
    run_op(op_binary, 33);
    EXPECT_EQ(pop_result(), c.plus_one);
  }
  // Negation reads them the same way and writes a well-formed number.
  struct Negated {
    std::vector<uint8_t> bytes;
    const char* expected;
  } negated[] = {
      {{0x80, 0x81, '0'}, "0"},          // zero written as a digit, zero bit clear
      {{0x80, 0x82, '0', '7'}, "-7"},    // leading zero
      {{0xC1, 0x81, '2', 0x7F}, "2.0"},  // not a digit
      {{0x81, 0xC0, '0'}, "0.0"},        // a true zero stays positive
  };
  // Operand 1 of op_function negates the value. A value that reads as zero comes back as a plain
  // zero without a sign, keeping its decimal count.
  for (const auto& c : negated) {
    reset_value_stack();
    push_byte(0xCE);
    for (uint8_t b : c.bytes) push_byte(b);
    end_value();
    run_op(op_function, 1);
    EXPECT_EQ(pop_result(), c.expected);
  }
}

}  // namespace
