#include "memvars/packed.h"

#include <cstring>

#include "core/errors.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

constexpr int max_count = 63;  // 6-bit digit counts of the internal form
constexpr int mantissa_digits = 10;

int mantissa_digit(const uint8_t in[packed_size], int j) {  // j from 1
  uint8_t b = in[1 + (j - 1) / 2];
  int d = (j % 2) ? b >> 4 : b & 0x0F;
  return d > 9 ? 0 : d;
}

}  // namespace

int pack_number(uint8_t out[packed_size]) {
  NumberOperand& r = number_operand[0];
  r.source = vstack.operand_a;
  load_operand(0);
  std::memset(out, 0, packed_size);
  const char* d = r.digits;
  int zeros = 0;
  while (*d == '0') {
    ++d;
    ++zeros;
  }
  if (r.is_zero || *d == 0) return r.dec_digits;
  int exponent = r.int_digits > 0 ? 0x3F + r.int_digits : 0x3F - zeros;
  // Counts of 6 bits keep the exponent inside 0x01 to 0x7E.
  if (exponent < 0 || exponent > 0x7F) raise_error(err_too_many_digits);
  out[0] = static_cast<uint8_t>(exponent | (r.negative ? 0x80 : 0));
  for (int j = 0; j < mantissa_digits && *d; ++j, ++d) {
    int digit = *d - '0';
    out[1 + j / 2] |= static_cast<uint8_t>(j % 2 ? digit : digit << 4);
  }
  return r.dec_digits;
}

bool packed_is_valid(const uint8_t in[packed_size], int dec) {
  if (dec < 0 || dec > max_count) return false;
  if ((in[0] & 0x7F) - 0x3F > max_count) return false;
  for (int i = 1; i < packed_size; ++i)
    if ((in[i] >> 4) > 9 || (in[i] & 0x0F) > 9) return false;
  return true;
}

void unpack_number(const uint8_t in[packed_size], int dec) {
  int k = (in[0] & 0x7F) - 0x3F;
  if (dec < 0 || dec > max_count || k > max_count) raise_error(err_too_many_digits);
  int ints = k > 0 ? k : 0;
  char digits[2 * max_count + 1];
  int len = 0;
  // Integer digit t is m(t); decimal j is m(k + j); positions outside m1 to
  // m10 are 0.
  for (int j = 1 - ints; j <= dec; ++j) {
    int m = k + j;
    if (j <= 0) m = ints + j;
    digits[len++] =
        static_cast<char>('0' + (m >= 1 && m <= mantissa_digits ? mantissa_digit(in, m) : 0));
  }
  digits[len] = 0;
  // A well-formed packed number has m1 non-zero; leading zeros of a damaged
  // one are dropped, and a value whose kept digits are all zero is a plain
  // zero (no sign), so that the internal form's invariants hold.
  int skip = 0;
  while (skip < ints && digits[skip] == '0') ++skip;
  ints -= skip;
  bool zero = true;
  for (int j = skip; j < len; ++j)
    if (digits[j] != '0') zero = false;
  bool negative = (in[0] & 0x80) && !zero;
  push_byte(type_internal_number);
  push_byte(static_cast<uint8_t>(0x80 | (negative ? 0x40 : 0) | dec));
  push_byte(static_cast<uint8_t>(0x80 | (zero ? 0x40 : 0) | ints));
  for (int j = skip; j < len; ++j) push_byte(static_cast<uint8_t>(digits[j]));
  end_value();
}
