// Small numbers as scaled binary integers, for the interpreter's fast path
// over straight-line numeric statements (machine/statement_plans.h).
//
// A SmallNumber is mantissa / 10^scale with |mantissa| < 10^18 and a scale
// of 0 to 18. Within those bounds the four operations and the comparison
// below give exactly the value, the scale and the bytes that the digit-string
// routines of decimal.h give for the same internal numbers:
//   sum, difference  scale = the larger scale
//   product          scale = the sum of the scales
//   quotient         scale = the larger scale, truncated toward zero;
//                    a zero divisor gives zero
//   every zero result is the canonical zero (no sign) of its scale.
// Anything outside the bounds (an operand with more digits, a result that
// does not fit) is reported as false, and the caller takes the general path,
// which handles every size up to the internal form's 63 digits.
#pragma once

#include <cstdint>

inline constexpr int small_number_digits = 18;
// The most bytes a small number's value takes on the value stack: type
// byte, two headers, 18 digits and the terminator.
inline constexpr int small_value_bytes = 22;

// No member initializers: arrays of them on the fast path cost nothing to
// set up.
struct SmallNumber {
  int64_t mantissa;
  int scale;
};

// Copies a small number a field at a time. A copy of the whole struct
// moves 16 bytes at once, and reading 16 bytes just written as an 8-byte
// and a 4-byte store (as every result is) stalls the processor for the
// length of a cache access; the fast path copies through this instead.
inline void copy_small(SmallNumber& to, const SmallNumber& from) {
  to.mantissa = from.mantissa;
  to.scale = from.scale;
}

namespace small_number_detail {

inline constexpr int64_t limit = 1000000000000000000LL;  // 10^18

inline constexpr int64_t powers[small_number_digits + 1] = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

// 10^n for n from 0 to 18.
inline __int128 power_of_ten(int n) {
  return powers[n];
}

inline bool fits(__int128 m) {
  return m < limit && m > -limit;
}

// out = m / 10^scale when m fits; false, out untouched, when it does not.
inline bool set_result(__int128 m, int scale, SmallNumber& out) {
  if (!fits(m)) return false;
  out.mantissa = static_cast<int64_t>(m);
  out.scale = scale;
  return true;
}

}  // namespace small_number_detail

// Reads the data of an internal number (header 0, header 1, the digits and
// the terminator). False unless it is well formed and canonical (no leading
// integer zero, the zero bit exactly when every digit is 0, no negative
// zero) and has at most 18 digits.
inline bool read_small_number(const uint8_t* data, SmallNumber& out) {
  const uint8_t h0 = data[0], h1 = data[1];
  if (!(h0 & 0x80) || !(h1 & 0x80)) return false;
  const int dec = h0 & 0x3F, ints = h1 & 0x3F;
  const int count = ints + dec;
  if (count > small_number_digits) return false;
  const uint8_t* d = data + 2;
  int64_t m = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned digit = d[i] - static_cast<unsigned>('0');
    if (digit > 9) return false;
    m = m * 10 + digit;
  }
  if (d[count] != 0) return false;
  if (ints > 0 && d[0] == '0') return false;
  const bool zero = m == 0;
  if (zero != bool(h1 & 0x40)) return false;
  if (zero && (h0 & 0x40)) return false;
  out.mantissa = (h0 & 0x40) ? -m : m;
  out.scale = dec;
  return true;
}

// The number of digits of the internal number of n: the significant
// digits of its mantissa, or its scale when that is larger (a value below
// 1 has leading zeros after the point; zero has only its scale's zeros).
inline int small_number_digit_count(const SmallNumber& n) {
  using namespace small_number_detail;
  const uint64_t magnitude =
      n.mantissa < 0 ? 0 - static_cast<uint64_t>(n.mantissa) : static_cast<uint64_t>(n.mantissa);
  // The significant digits: log10 from the bit length (1233 / 4096 is just
  // above log10(2)), corrected by one comparison; 0 for zero.
  const int bits = 64 - __builtin_clzll(magnitude | 1);
  const int guess = (bits * 1233) >> 12;
  const int len = guess + (magnitude >= static_cast<uint64_t>(powers[guess]));
  return len > n.scale ? len : n.scale;
}

// Reads a number from text as the number reader of decimal.h does: blanks
// (is_blank_class), an optional sign, digits, an optional point and
// decimals, stopping at the first character that does not fit (a byte 0
// or the end of the len bytes among them). The scale is the number of
// decimals written, trailing zeros included. False when it has more than 18
// digits (leading zeros of the integer part not counted).
inline bool parse_small_number(const uint8_t* text, int len, SmallNumber& out) {
  const uint8_t* p = text;
  const uint8_t* const end = text + len;
  auto blank = [](uint8_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x89 && c <= 0x8D) || c == 0xA0;
  };
  auto digit = [&](const uint8_t* q) { return q < end && *q >= '0' && *q <= '9'; };
  while (p < end && blank(*p)) ++p;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  } else if (p < end && *p == '+') {
    ++p;
  }
  while (p < end && *p == '0') ++p;
  int64_t m = 0;
  int count = 0, scale = 0;
  for (; digit(p); ++p, ++count) {
    if (count == small_number_digits) return false;
    m = m * 10 + (*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; digit(p); ++p, ++count, ++scale) {
      if (count == small_number_digits) return false;
      m = m * 10 + (*p - '0');
    }
  }
  out.mantissa = negative ? -m : m;  // a zero is never negative
  out.scale = scale;
  return true;
}

// Writes the data of the internal number (header 0, header 1, the digits,
// the terminator) into out, which holds 2 + 18 + 1 bytes; returns the
// number of bytes before the terminator.
inline int write_small_number(const SmallNumber& n, uint8_t* out) {
  using namespace small_number_detail;
  const bool negative = n.mantissa < 0;
  uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(n.mantissa) : static_cast<uint64_t>(n.mantissa);
  int len = 0;  // the number of significant digits
  while (len < small_number_digits && magnitude >= static_cast<uint64_t>(powers[len])) ++len;
  const int ints = len > n.scale ? len - n.scale : 0;
  const int count = ints + n.scale;  // leading zeros of a value below 1, then the digits
  out[0] = static_cast<uint8_t>(0x80 | (negative ? 0x40 : 0) | n.scale);
  out[1] = static_cast<uint8_t>(0x80 | (len == 0 ? 0x40 : 0) | ints);
  uint8_t* d = out + 2;
  for (int i = count - 1; i >= 0; --i) {
    d[i] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  }
  d[count] = 0;
  return 2 + count;
}

// left + right (negate_right: left - right).
inline bool add_small(const SmallNumber& a, const SmallNumber& b, bool negate_right,
                      SmallNumber& out) {
  using namespace small_number_detail;
  if (a.scale == b.scale) {  // two mantissas below 10^18 add without overflow
    const int64_t sum = negate_right ? a.mantissa - b.mantissa : a.mantissa + b.mantissa;
    if (sum >= limit || sum <= -limit) return false;
    out.mantissa = sum;
    out.scale = a.scale;
    return true;
  }
  const int scale = a.scale > b.scale ? a.scale : b.scale;
  __int128 left = static_cast<__int128>(a.mantissa) * power_of_ten(scale - a.scale);
  __int128 right = static_cast<__int128>(b.mantissa) * power_of_ten(scale - b.scale);
  return set_result(negate_right ? left - right : left + right, scale, out);
}

inline bool multiply_small(const SmallNumber& a, const SmallNumber& b, SmallNumber& out) {
  using namespace small_number_detail;
  const int scale = a.scale + b.scale;
  if (scale > small_number_digits) return false;
  return set_result(static_cast<__int128>(a.mantissa) * b.mantissa, scale, out);
}

inline bool divide_small(const SmallNumber& a, const SmallNumber& b, SmallNumber& out) {
  using namespace small_number_detail;
  const int scale = a.scale > b.scale ? a.scale : b.scale;
  if (a.mantissa == 0 || b.mantissa == 0) return set_result(0, scale, out);
  // The dividend scaled so that the truncated quotient has `scale` decimals.
  const int shift = b.scale + scale - a.scale;
  if (shift > small_number_digits) return false;
  __int128 dividend = static_cast<__int128>(a.mantissa) * power_of_ten(shift);
  return set_result(dividend / b.mantissa, scale, out);  // truncated toward zero
}

// -1, 0 or +1 as left is below, equal to or above right.
inline int compare_small(const SmallNumber& a, const SmallNumber& b) {
  using namespace small_number_detail;
  if (a.scale == b.scale) return a.mantissa < b.mantissa ? -1 : (a.mantissa > b.mantissa ? 1 : 0);
  const int scale = a.scale > b.scale ? a.scale : b.scale;
  __int128 left = static_cast<__int128>(a.mantissa) * power_of_ten(scale - a.scale);
  __int128 right = static_cast<__int128>(b.mantissa) * power_of_ten(scale - b.scale);
  return left < right ? -1 : (left > right ? 1 : 0);
}
