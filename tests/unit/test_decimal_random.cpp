// Randomized checks of the four operations and the comparison against a
// reference computed here on scaled integers with a small string bignum:
// every operand is an integer magnitude with a decimal count, and each
// operation's result is worked out from the rules of scale (sum: the larger
// count; product: the sum; quotient: the larger count, truncated).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "commands/opcode_handlers.h"
#include "test_decimal_support.h"
#include "values/decimal.h"

using namespace testing_values;

namespace {

// Non-negative integers as digit strings without leading zeros ("0" for 0).
using Big = std::string;

Big strip(Big a) {
  size_t i = a.find_first_not_of('0');
  return i == std::string::npos ? "0" : a.substr(i);
}

int big_cmp(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

Big big_add(const Big& a, const Big& b) {
  std::string r;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int s = carry;
    if (i < a.size()) s += a[a.size() - 1 - i] - '0';
    if (i < b.size()) s += b[b.size() - 1 - i] - '0';
    r.insert(r.begin(), static_cast<char>('0' + s % 10));
    carry = s / 10;
  }
  return strip(r);
}

// a - b for a >= b.
Big big_sub(const Big& a, const Big& b) {
  std::string r = a;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int s = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = s < 0;
    r[a.size() - 1 - i] = static_cast<char>('0' + s + 10 * borrow);
  }
  return strip(r);
}

Big big_mul(const Big& a, const Big& b) {
  Big r = "0";
  for (size_t i = 0; i < b.size(); ++i) {
    Big partial = "0";
    for (int k = 0; k < b[i] - '0'; ++k) partial = big_add(partial, a);
    r = big_add(r + "0", partial);
  }
  return strip(r);
}

Big big_div(const Big& a, const Big& b) {
  Big quotient, rem = "0";
  for (char c : a) {
    rem = strip(rem + c);
    int k = 0;
    while (big_cmp(rem, b) >= 0) {
      rem = big_sub(rem, b);
      ++k;
    }
    quotient += static_cast<char>('0' + k);
  }
  return strip(quotient);
}

Big shift(const Big& a, int k) {
  return a == "0" ? a : a + std::string(static_cast<size_t>(k), '0');
}

struct Num {
  bool negative = false;
  Big magnitude = "0";
  int scale = 0;
};

// "-12.50" style text of a scaled integer.
std::string text_of(const Num& n) {
  std::string digits = n.magnitude;
  if (static_cast<int>(digits.size()) <= n.scale)
    digits.insert(0, static_cast<size_t>(n.scale + 1) - digits.size(), '0');
  std::string out = n.negative && n.magnitude != "0" ? "-" : "";
  out += digits.substr(0, digits.size() - static_cast<size_t>(n.scale));
  if (n.scale) out += "." + digits.substr(digits.size() - static_cast<size_t>(n.scale));
  return out;
}

int int_digits_of(const Num& n) {
  int len = static_cast<int>(n.magnitude.size());
  return n.magnitude == "0" || len <= n.scale ? 0 : len - n.scale;
}

// Signed sum of two scaled integers at a common scale.
Num signed_add(bool na, const Big& a, bool nb, const Big& b, int scale) {
  Num r;
  r.scale = scale;
  if (na == nb) {
    r.magnitude = big_add(a, b);
    r.negative = na;
  } else if (big_cmp(a, b) >= 0) {
    r.magnitude = big_sub(a, b);
    r.negative = na;
  } else {
    r.magnitude = big_sub(b, a);
    r.negative = nb;
  }
  return r;
}

Num reference(const Num& a, char op, const Num& b) {
  switch (op) {
    case '+':
    case '-': {
      int s = std::max(a.scale, b.scale);
      bool nb = op == '-' ? !b.negative : b.negative;
      return signed_add(a.negative, shift(a.magnitude, s - a.scale), nb,
                        shift(b.magnitude, s - b.scale), s);
    }
    case '*':
      return Num{a.negative != b.negative, big_mul(a.magnitude, b.magnitude), a.scale + b.scale};
    default: {
      int s = std::max(a.scale, b.scale);
      if (a.magnitude == "0" || b.magnitude == "0") return Num{false, "0", s};
      Big q = big_div(shift(a.magnitude, b.scale + s - a.scale), b.magnitude);
      return Num{a.negative != b.negative, q, s};
    }
  }
}

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  // A number with up to max_int integer and max_dec decimal digits; now and
  // then zero, a magnitude below 1 with leading decimal zeros, or a long run
  // of nines.
  Num number(int max_int, int max_dec) {
    Num n;
    n.scale = below(max_dec + 1);
    int ints = below(max_int + 1);
    std::string digits;
    int kind = below(10);
    for (int i = 0; i < ints + n.scale; ++i) digits += static_cast<char>('0' + below(10));
    if (kind == 0) digits = std::string(digits.size(), '0');
    if (kind == 1) digits = std::string(digits.size(), '9');
    if (kind == 2 && n.scale > 1)  // 0.00ddd
      digits = std::string(static_cast<size_t>(ints + below(n.scale)), '0') +
               digits.substr(0, digits.size() - static_cast<size_t>(ints));
    digits.resize(static_cast<size_t>(ints + n.scale), '0');
    n.magnitude = strip(digits.empty() ? "0" : digits);
    n.negative = below(2) == 1;
    if (n.magnitude == "0") n.negative = below(4) == 0;  // a "-0" text is still zero
    return n;
  }

 private:
  std::mt19937_64 rng_;
};

uint16_t operand_of(char op) {
  return op == '-' ? 32 : op == '+' ? 33 : op == '*' ? 34 : 35;
}

class DecimalRandomTest : public ValuesTest {};

void check_operations(uint64_t seed, int rounds, int max_int, int max_dec) {
  Generator gen(seed);
  for (int round = 0; round < rounds; ++round) {
    Num a = gen.number(max_int, max_dec);
    Num b = gen.number(max_int, max_dec);
    // Quotients by a divisor with many digits take the long path.
    for (char op : {'+', '-', '*', '/'}) {
      Num want = reference(a, op, b);
      bool too_many = int_digits_of(want) > 63 || want.scale > 63;
      reset_value_stack();
      push_number(text_of(a));
      push_number(text_of(b));
      int err = error_of([&] { run_op(op_binary, operand_of(op)); });
      std::string what = text_of(a) + " " + op + " " + text_of(b);
      if (too_many) {
        EXPECT_EQ(err, 22) << what;
        continue;
      }
      ASSERT_EQ(err, 0) << what;
      ASSERT_EQ(pop_result(), text_of(want)) << what;
    }
    // Comparison against the sign of the difference.
    Num diff = reference(a, '-', b);
    int want = diff.magnitude == "0" ? 0 : (diff.negative ? -1 : 1);
    reset_value_stack();
    push_number(text_of(a));
    push_number(text_of(b));
    vstack.operand_b = pop_value();
    vstack.operand_a = pop_value();
    ASSERT_EQ(compare_numbers(), want) << text_of(a) << " vs " << text_of(b);
  }
}

TEST_F(DecimalRandomTest, ShortOperands) {
  check_operations(1, 20000, 6, 4);
}

TEST_F(DecimalRandomTest, MediumOperands) {
  check_operations(2, 5000, 20, 10);
}

TEST_F(DecimalRandomTest, OperandsAroundEighteenDigits) {
  // Sums of up to 36 aligned digits and products of factors of up to 18
  // digits are done in machine words; longer ones on digit strings. Both
  // sides of those limits, carries into a 37th digit included.
  check_operations(5, 5000, 19, 19);
}

TEST_F(DecimalRandomTest, LongOperandsUpToTheDigitLimit) {
  check_operations(3, 400, 63, 63);
}

TEST_F(DecimalRandomTest, LongDivisorsWithFewDecimals) {
  // Divisors of 18 to 60 digits exercise the estimated quotient digits.
  check_operations(4, 600, 60, 3);
}

}  // namespace
