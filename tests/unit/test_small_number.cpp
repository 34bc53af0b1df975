// The binary arithmetic of the statement plans against the digit-string
// routines: for random canonical operands of up to 18 digits, wherever the
// binary path gives a result, its bytes are exactly the bytes the general
// operators push; and reading a number back gives the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "commands/opcode_handlers.h"
#include "memvars/variables.h"
#include "test_decimal_support.h"
#include "values/decimal.h"
#include "values/operator_codes.h"
#include "values/small_number.h"

using namespace testing_values;

namespace {

using Bytes = std::basic_string<uint8_t>;

Bytes bytes_of(const SmallNumber& n) {
  uint8_t out[2 + small_number_digits + 1];
  int len = write_small_number(n, out);
  return Bytes(out, static_cast<size_t>(len));
}

// Operands of every shape the plans meet: zero, small counters, long
// mantissas, values below 1, both signs, scales from 0 to 18.
SmallNumber random_number(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  int64_t magnitude;
  switch (pick(rng)) {
    case 0:
      magnitude = 0;
      break;
    case 1:
    case 2:
    case 3:
      magnitude = std::uniform_int_distribution<int64_t>(1, 20)(rng);
      break;
    default: {
      int digits = std::uniform_int_distribution<int>(1, small_number_digits)(rng);
      int64_t top = 1;
      for (int i = 0; i < digits; ++i) top *= 10;
      magnitude = std::uniform_int_distribution<int64_t>(0, top - 1)(rng);
    }
  }
  int length = 0;
  for (int64_t m = magnitude; m != 0; m /= 10) ++length;
  int scale = std::uniform_int_distribution<int>(0, pick(rng) < 7 ? 4 : small_number_digits)(rng);
  bool negative = magnitude != 0 && pick(rng) < 4;
  return SmallNumber{negative ? -magnitude : magnitude, scale};
}

void push_small(const SmallNumber& n) {
  push_byte(type_internal_number);
  for (uint8_t b : bytes_of(n)) push_byte(b);
  end_value();
}

// The general operator's result for left op right, as the data bytes of an
// internal number, or "L:T"/"L:F" for a comparison.
std::string general_result(const SmallNumber& a, const SmallNumber& b, uint16_t operand) {
  reset_value_stack();
  push_small(a);
  push_small(b);
  run_op(op_binary, operand);
  int pos = pop_value();
  if (type_byte(pos) == type_internal_number)
    return std::string(reinterpret_cast<const char*>(value_data(pos)));
  return describe(pos);
}

std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

class SmallNumberTest : public ValuesTest {};

TEST_F(SmallNumberTest, WrittenBytesReadBackToTheSameNumberAndBytes) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    SmallNumber n = random_number(rng);
    if (n.scale > small_number_digits) continue;
    Bytes bytes = bytes_of(n);
    if (bytes.size() - 2 > static_cast<size_t>(small_number_digits)) continue;
    SmallNumber back{};
    ASSERT_TRUE(read_small_number(bytes.c_str(), back)) << n.mantissa << " scale " << n.scale;
    EXPECT_EQ(back.mantissa, n.mantissa);
    EXPECT_EQ(back.scale, n.scale);
    EXPECT_EQ(bytes_of(back), bytes);
  }
}

TEST_F(SmallNumberTest, WrittenBytesFollowTheInternalForm) {
  struct Case {
    SmallNumber n;
    Bytes bytes;
  } cases[] = {
      {{7, 0}, {0x80, 0x81, '7'}},      {{1250, 2}, {0x82, 0x82, '1', '2', '5', '0'}},
      {{-5, 1}, {0xC1, 0x80, '5'}},     {{0, 0}, {0x80, 0xC0}},
      {{0, 2}, {0x82, 0xC0, '0', '0'}}, {{-1, 3}, {0xC3, 0x80, '0', '0', '1'}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes_of(c.n), c.bytes) << c.n.mantissa;
}

TEST_F(SmallNumberTest, DigitCountIsTheWrittenNumbersDigitCount) {
  // Around every power of ten, both signs, scales below and above the
  // digits: the count decides how many pool blocks a number takes.
  for (int k = 0; k <= small_number_digits; ++k) {
    int64_t power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    for (int64_t m : {power - 1, power, power + 1}) {
      if (m >= 1000000000000000000LL) continue;
      for (int scale : {0, 1, 5, 18})
        for (int64_t sign : {1, -1}) {
          SmallNumber n{sign * m, scale};
          EXPECT_EQ(small_number_digit_count(n), static_cast<int>(bytes_of(n).size()) - 2)
              << n.mantissa << " scale " << scale;
        }
    }
  }
}

TEST_F(SmallNumberTest, AVariableIsReplacedInPlaceExactlyWhenItsBlockCountStays) {
  // The kept number's block range against the block count itself, for
  // pairs of old and new values of every size and scale.
  std::mt19937_64 rng(19);
  for (int i = 0; i < 50000; ++i) {
    SmallNumber old_value = random_number(rng), new_value = random_number(rng);
    if (i % 2 == 0) new_value.scale = old_value.scale;  // the common case: same scale
    clear_variables();
    variables.numbers[0] = old_value;
    variables.number_state[0] = number_written;
    note_number_blocks(0, old_value);
    const bool same = small_number_blocks(old_value) == small_number_blocks(new_value);
    ASSERT_EQ(replace_small_number_in_place(0, new_value), same)
        << old_value.mantissa << "e-" << old_value.scale << " to " << new_value.mantissa << "e-"
        << new_value.scale;
    if (same) {
      // And the range kept for the new value serves the next replacement.
      SmallNumber next = random_number(rng);
      next.scale = new_value.scale;
      ASSERT_EQ(replace_small_number_in_place(0, next),
                small_number_blocks(new_value) == small_number_blocks(next));
    }
  }
  clear_variables();
}

TEST_F(SmallNumberTest, OnlyCanonicalShortNumbersAreRead) {
  const Bytes refused[] = {
      {0x80, 0x82, '0', '7'},  // a leading integer zero
      {0x80, 0xC1, '7'},       // the zero bit on a non-zero value
      {0x80, 0x81, '0'},       // zero without its zero bit
      {0xC1, 0xC0, '0'},       // a negative zero
      {0x80, 0x82, '7'},       // fewer digits than the headers count
      {0x80, 0x81, '7', '1'},  // more digits than they count
      {0x80, 0x81, 'A'},       // not a digit
      {0x00, 0x81, '7'},       // header bit 7 clear
      {0x80, 0x93, '1', '2', '3', '4', '5', '6', '7', '8', '9',
       '0',  '1',  '2', '3', '4', '5', '6', '7', '8', '9'},  // 19 digits
  };
  for (const Bytes& b : refused) {
    SmallNumber n{};
    EXPECT_FALSE(read_small_number(b.c_str(), n)) << text_of(b);
  }
}

TEST_F(SmallNumberTest, ArithmeticGivesTheGeneralOperatorsBytes) {
  std::mt19937_64 rng(11);
  const int variants[] = {arith_subtract, arith_add, arith_multiply, arith_divide};
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    SmallNumber a = random_number(rng), b = random_number(rng);
    for (int variant : variants) {
      SmallNumber r{};
      bool done;
      switch (variant) {
        case arith_subtract:
          done = add_small(a, b, true, r);
          break;
        case arith_add:
          done = add_small(a, b, false, r);
          break;
        case arith_multiply:
          done = multiply_small(a, b, r);
          break;
        default:
          done = divide_small(a, b, r);
          break;
      }
      if (!done) continue;
      ++compared;
      ASSERT_EQ(text_of(bytes_of(r)), general_result(a, b, binary_operand(group_arith, variant)))
          << a.mantissa << "e-" << a.scale << " variant " << variant << " " << b.mantissa << "e-"
          << b.scale;
    }
  }
  EXPECT_GT(compared, 60000);  // most operations stay in bounds
}

TEST_F(SmallNumberTest, ComparisonAgreesWithTheGeneralOperator) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 20000; ++i) {
    SmallNumber a = random_number(rng);
    // Equal values of different scales are frequent among the pairs.
    SmallNumber b = i % 3 == 0 && a.scale < small_number_digits &&
                            a.mantissa < 100000000000000000 && a.mantissa > -100000000000000000
                        ? SmallNumber{a.mantissa * 10, a.scale + 1}
                        : random_number(rng);
    int r = compare_small(a, b);
    for (int relation = 0; relation < relation_count; ++relation)
      ASSERT_EQ(relation_holds(relation, r) ? "L:T" : "L:F",
                general_result(a, b, binary_operand(group_compare, relation)))
          << a.mantissa << "e-" << a.scale << " relation " << relation << " " << b.mantissa << "e-"
          << b.scale;
  }
}

TEST_F(SmallNumberTest, FieldTextsReadAsTheNumberReaderReadsThem) {
  // A field's text plus zero through the general operator gives the
  // internal form of what the number reader made of the text.
  std::mt19937_64 rng(17);
  const std::string pieces[] = {" ",  "  ", "\t",  "-",    "+",       "0",  "00", "7",    "12",
                                "5.", ".",  ".25", "0.00", "1234567", "89", "A",  "\xA0", "3.1.4"};
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = std::uniform_int_distribution<int>(0, 5)(rng); k > 0; --k)
      text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    SmallNumber n{};
    if (!parse_small_number(reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int>(text.size()), n))
      continue;
    ++read;
    reset_value_stack();
    push_field_text(text);
    push_small(SmallNumber{0, 0});
    run_op(op_binary, binary_add);
    int pos = pop_value();
    ASSERT_EQ(text_of(bytes_of(n)), std::string(reinterpret_cast<const char*>(value_data(pos))))
        << "'" << text << "'";
  }
  EXPECT_GT(read, 15000);
}

TEST_F(SmallNumberTest, ResultsOutOfBoundsAreLeftToTheGeneralPath) {
  SmallNumber r{};
  const SmallNumber big{999999999999999999, 0}, one{1, 0}, tenth{1, 1};
  EXPECT_FALSE(add_small(big, one, false, r));
  EXPECT_FALSE(add_small(SmallNumber{-999999999999999999, 0}, one, true, r));
  EXPECT_FALSE(multiply_small(big, SmallNumber{2, 0}, r));
  EXPECT_FALSE(multiply_small(SmallNumber{1, 10}, SmallNumber{1, 9}, r));  // 19 decimals
  EXPECT_FALSE(divide_small(big, tenth, r));
  // Division by zero is zero with the larger scale, as the general routine has it.
  ASSERT_TRUE(divide_small(SmallNumber{75, 1}, SmallNumber{0, 0}, r));
  EXPECT_EQ(text_of(bytes_of(r)), general_result({75, 1}, {0, 0}, binary_divide));
}

}  // namespace
