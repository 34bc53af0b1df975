// Decimal arithmetic on ASCII digit strings.
//
// A register holds a number as its sign, its integer and decimal digit counts
// and the digits themselves (integer digits without leading zeros, then every
// decimal digit). Two numbers are "aligned" by padding the shorter integer
// part with zeros in front and the shorter decimal part with zeros behind, so
// that both strings have the same length and the same point position.
//
// Every result is computed into a local fixed buffer and then pushed onto the
// value stack over the operands it replaces; the operands were copied into
// the registers first, so nothing is read after it is overwritten. Nothing is
// allocated per operation.
#include "values/decimal.h"

#include <algorithm>
#include <cstring>

#include "machine/errors.h"
#include "machine/interpreter.h"
#include "values/stack.h"

NumberOperand number_operand[2];

namespace {

// Scale of the operation in progress: integer and decimal digits of the
// aligned operands or of the result, and their sum.
struct ResultScale {
  int int_digits = 0;
  int dec_digits = 0;
  int total = 0;
};
ResultScale result;

inline bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

[[noreturn]] void too_many_digits() {
  raise_error(22);
}

// Room for n more bytes on the value stack; the caller writes them and then
// calls commit with the end of what it wrote.
inline uint8_t* stack_room(int n) {
  if (vstack.top + n >= vstack.low_limit) value_stack_full();
  return vstack.area + vstack.top + 1;
}
inline void commit(const uint8_t* end) {
  vstack.top = static_cast<int>(end - vstack.area) - 1;
}

// Pushes the headers and digits of a non-zero result (the type byte is
// already on the stack): `ints` integer digits and `dec` decimal digits made
// of `lead` "0" digits, then len digits from s, then `trail` "0" digits.
void emit_number(uint8_t negative, int ints, int dec, int lead, const char* s, int len, int trail) {
  if (ints > max_number_digits || dec > max_number_digits) too_many_digits();
  uint8_t* w = stack_room(3 + lead + len + trail);
  *w++ = static_cast<uint8_t>(0x80 | dec | negative);
  *w++ = static_cast<uint8_t>(0x80 | ints);
  std::memset(w, '0', static_cast<size_t>(lead));
  w += lead;
  std::memcpy(w, s, static_cast<size_t>(len));
  w += len;
  std::memset(w, '0', static_cast<size_t>(trail));
  w += trail;
  *w = 0;
  commit(w + 1);
}

// A zero with the result's decimal count: 0.00 keeps its two decimals.
void push_zero() {
  int dec = result.dec_digits;
  if (dec > max_number_digits) too_many_digits();
  uint8_t* w = stack_room(3 + dec);
  *w++ = static_cast<uint8_t>(0x80 | dec);
  *w++ = 0xC0;
  std::memset(w, '0', static_cast<size_t>(dec));
  w += dec;
  *w = 0;
  commit(w + 1);
}

// Pushes a result digit string of result.total digits whose last
// result.dec_digits are decimals, dropping its leading zeros (never a
// decimal digit). The string is known not to be all zeros.
void strip_and_push(uint8_t negative, const char* s) {
  int ints = result.total - result.dec_digits;
  int dropped = 0;
  while (dropped < ints && s[dropped] == '0') ++dropped;
  emit_number(negative, ints - dropped, result.dec_digits, 0, s + dropped, result.total - dropped,
              0);
}

// The aligned digit string of register k, result.total digits long.
void align(int k, char* out) {
  const NumberOperand& r = number_operand[k];
  int lead = result.int_digits - r.int_digits;
  int len = r.int_digits + r.dec_digits;
  std::memset(out, '0', static_cast<size_t>(lead));
  std::memcpy(out + lead, r.digits, static_cast<size_t>(len));
  std::memset(out + lead + len, '0', static_cast<size_t>(result.total - lead - len));
}

// Pushes register k as the result of an addition whose other operand is zero.
void emit_aligned(int k, uint8_t negative) {
  const NumberOperand& r = number_operand[k];
  emit_number(negative, r.int_digits, result.dec_digits, result.int_digits - r.int_digits, r.digits,
              r.int_digits + r.dec_digits, result.dec_digits - r.dec_digits);
}

void zero_register(NumberOperand& r) {
  r.negative = 0;
  r.int_digits = r.dec_digits = 0;
  r.is_zero = 0x40;
  r.digits[0] = 0;
}

// Magnitude comparison of two loaded registers (no leading integer zeros).
int compare_magnitudes(const NumberOperand& a, const NumberOperand& b) {
  if (a.int_digits != b.int_digits) return a.int_digits > b.int_digits ? 1 : -1;
  int la = a.int_digits + a.dec_digits, lb = b.int_digits + b.dec_digits;
  int common = std::min(la, lb);
  int c = std::memcmp(a.digits, b.digits, static_cast<size_t>(common));
  if (c != 0) return c > 0 ? 1 : -1;
  // Equal over the common length: the longer one is larger when its extra
  // decimals hold a non-zero digit.
  for (int i = common; i < la; ++i)
    if (a.digits[i] != '0') return 1;
  for (int i = common; i < lb; ++i)
    if (b.digits[i] != '0') return -1;
  return 0;
}

}  // namespace

void parse_number(int k) {
  NumberOperand& r = number_operand[k];
  const uint8_t* p = value_data(r.source);
  while (is_blank_class(*p)) ++p;
  r.negative = 0;
  if (*p == '-') {
    r.negative = 0x40;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  while (*p == '0') ++p;
  int n = 0;
  for (; is_digit(*p); ++p) {
    if (n == max_register_digits) too_many_digits();
    r.digits[n++] = static_cast<char>(*p);
  }
  r.int_digits = static_cast<uint8_t>(n);
  r.is_zero = n == 0 ? 0x40 : 0;
  int d = 0;
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
      if (d == max_register_digits) too_many_digits();
      if (*p != '0') r.is_zero = 0;
      r.digits[n + d++] = static_cast<char>(*p);
    }
  }
  r.dec_digits = static_cast<uint8_t>(d);
  if (r.is_zero) r.negative = 0;
  r.digits[n + d] = 0;
}

void load_operand(int k) {
  NumberOperand& r = number_operand[k];
  r.source = k == 0 ? vstack.operand_a : vstack.operand_b;
  if (!(type_byte(r.source) & 0x80)) {
    parse_number(k);
    return;
  }
  const uint8_t* p = value_data(r.source);
  uint8_t h0 = p[0];
  uint8_t h1 = h0 ? p[1] : 0;
  if (h0 == 0 || h1 == 0) {  // damaged: no room for the headers
    zero_register(r);
    return;
  }
  int ints = h1 & 0x3F, dec = h0 & 0x3F;
  p += 2;
  while (ints > 0 && *p == '0') {  // leading zeros never come from this system
    ++p;
    --ints;
  }
  int len = ints + dec;
  bool nonzero = false;
  int n = 0;
  for (; n < len && p[n] != 0; ++n) {
    char c = is_digit(p[n]) ? static_cast<char>(p[n]) : '0';
    nonzero |= c != '0';
    r.digits[n] = c;
  }
  std::memset(r.digits + n, '0', static_cast<size_t>(len - n));  // digits missing: zeros
  r.digits[len] = 0;
  r.int_digits = static_cast<uint8_t>(ints);
  r.dec_digits = static_cast<uint8_t>(dec);
  r.is_zero = nonzero ? 0 : 0x40;
  r.negative = nonzero ? (h0 & 0x40) : 0;
}

void push_register(bool negate) {
  load_operand(0);
  const NumberOperand& r = number_operand[0];
  uint8_t negative = r.negative;
  if (negate && !r.is_zero) negative ^= 0x40;
  if (r.int_digits > max_number_digits || r.dec_digits > max_number_digits) too_many_digits();
  int len = r.int_digits + r.dec_digits;
  uint8_t* w = stack_room(4 + len);
  *w++ = 0xCE;
  *w++ = static_cast<uint8_t>(0x80 | r.dec_digits | negative);
  *w++ = static_cast<uint8_t>(0x80 | r.int_digits | r.is_zero);
  std::memcpy(w, r.digits, static_cast<size_t>(len));
  w += len;
  *w = 0;
  commit(w + 1);
}

void to_internal() {
  if (is_internal_number()) return;
  push_register(false);
  vstack.operand_a = pop_value();
}

void add_numbers() {
  const NumberOperand& l = number_operand[0];
  const NumberOperand& r = number_operand[1];
  result.int_digits = std::max(l.int_digits, r.int_digits);
  result.dec_digits = std::max(l.dec_digits, r.dec_digits);
  result.total = result.int_digits + result.dec_digits;
  if (l.is_zero) {
    if (r.is_zero)
      push_zero();
    else
      emit_aligned(1, r.negative);
    return;
  }
  if (r.is_zero) {
    emit_aligned(0, l.negative);
    return;
  }
  // One spare digit in front of each for the carry.
  char a[digit_buffer_size + 1], b[digit_buffer_size + 1];
  align(0, a + 1);
  align(1, b + 1);
  int n = result.total;
  if (l.negative == r.negative) {
    int carry = 0;
    for (int i = n; i >= 1; --i) {
      int s = a[i] + b[i] - 2 * '0' + carry;
      carry = s >= 10;
      b[i] = static_cast<char>('0' + s - 10 * carry);
    }
    b[0] = '1';
    emit_number(l.negative, result.int_digits + carry, result.dec_digits, 0, b + 1 - carry,
                n + carry, 0);
    return;
  }
  // Signs differ: the larger magnitude gives the sign, the difference of the
  // magnitudes the digits.
  int c = std::memcmp(a + 1, b + 1, static_cast<size_t>(n));
  if (c == 0) {
    push_zero();
    return;
  }
  const char* big = c > 0 ? a + 1 : b + 1;
  char* small = c > 0 ? b + 1 : a + 1;
  uint8_t negative = c > 0 ? l.negative : r.negative;
  int borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    int s = big[i] - small[i] - borrow;
    borrow = s < 0;
    small[i] = static_cast<char>('0' + s + 10 * borrow);
  }
  strip_and_push(negative, small);
}

void subtract_numbers() {
  NumberOperand& r = number_operand[1];
  if (!r.is_zero) r.negative ^= 0x40;
  add_numbers();
}

void multiply_numbers() {
  const NumberOperand& l = number_operand[0];
  const NumberOperand& r = number_operand[1];
  result.int_digits = l.int_digits + r.int_digits;
  result.dec_digits = l.dec_digits + r.dec_digits;
  result.total = result.int_digits + result.dec_digits;
  if (l.is_zero || r.is_zero) {
    push_zero();
    return;
  }
  if (result.dec_digits > max_number_digits) too_many_digits();
  // Schoolbook product by columns: column i + j + 1 collects every digit
  // product a[i] x b[j] (at most 126 x 81, no overflow), then one pass
  // carries from the right.
  int la = l.int_digits + l.dec_digits, lb = r.int_digits + r.dec_digits;
  int n = result.total;
  uint32_t column[2 * digit_buffer_size];
  uint8_t bv[digit_buffer_size];
  std::memset(column, 0, sizeof(uint32_t) * static_cast<size_t>(n));
  for (int j = 0; j < lb; ++j) bv[j] = static_cast<uint8_t>(r.digits[j] - '0');
  for (int i = 0; i < la; ++i) {
    uint32_t ai = static_cast<uint32_t>(l.digits[i] - '0');
    if (ai == 0) continue;
    uint32_t* col = column + i + 1;
    for (int j = 0; j < lb; ++j) col[j] += ai * bv[j];
  }
  char digits[2 * digit_buffer_size];
  uint32_t carry = 0;
  for (int k = n - 1; k >= 0; --k) {
    uint32_t v = column[k] + carry;
    carry = v / 10;
    digits[k] = static_cast<char>('0' + v % 10);
  }
  strip_and_push(l.negative ^ r.negative, digits);
}

// Long division of digit strings. The dividend N is the left digits behind
// one "0" and followed by zeros, scaled so that the quotient's last digit is
// the result's last decimal; the divisor B is the right digits without their
// leading zeros. Each quotient digit is the number of times B goes into the
// window of m + 1 digits at its position, and the window keeps the
// remainder. The quotient is exactly the truncated one of repeated
// subtraction; the digit is found by estimating it from the leading digits
// instead of by subtracting up to nine times.
void divide_numbers() {
  const NumberOperand& l = number_operand[0];
  const NumberOperand& r = number_operand[1];
  result.dec_digits = std::max(l.dec_digits, r.dec_digits);
  if (l.is_zero || r.is_zero) {
    result.int_digits = 0;
    result.total = result.dec_digits;
    push_zero();
    return;
  }
  const int n = l.int_digits + r.dec_digits + result.dec_digits + 1;
  const char* bd = r.digits;
  int m = r.int_digits + r.dec_digits;
  while (*bd == '0') {  // a divisor below 1 has leading zeros
    ++bd;
    --m;
  }
  const int q = n - m;
  if (q <= 0) {
    result.int_digits = 0;
    result.total = result.dec_digits;
    push_zero();
    return;
  }
  // Dividend digits as values 0 to 9.
  uint8_t nd[3 * max_register_digits + 2];
  int la = l.int_digits + l.dec_digits;
  nd[0] = 0;
  for (int i = 0; i < la; ++i) nd[1 + i] = static_cast<uint8_t>(l.digits[i] - '0');
  std::memset(nd + 1 + la, 0, static_cast<size_t>(n - 1 - la));
  uint8_t bv[digit_buffer_size];
  for (int j = 0; j < m; ++j) bv[j] = static_cast<uint8_t>(bd[j] - '0');

  char quotient[3 * max_register_digits + 2];
  bool nonzero = false;
  if (m <= 17) {
    // The divisor fits in 64 bits: the remainder (below B) and each window
    // (below 10 x B) are carried as a binary integer of at most 18 digits.
    uint64_t divisor = 0;
    for (int j = 0; j < m; ++j) divisor = divisor * 10 + bv[j];
    uint64_t rem = 0;
    for (int j = 0; j < m; ++j) rem = rem * 10 + nd[j];
    for (int p = 0; p < q; ++p) {
      rem = rem * 10 + nd[p + m];
      uint64_t digit = rem / divisor;
      rem -= digit * divisor;
      quotient[p] = static_cast<char>('0' + digit);
      nonzero |= digit != 0;
    }
  } else {
    // Leading 17 digits of B, plus one: dividing the window's leading 18
    // digits by it never overestimates the quotient digit and falls short
    // by at most one, which the comparison below corrects.
    uint64_t top = 0;
    for (int j = 0; j < 17; ++j) top = top * 10 + bv[j];
    ++top;
    for (int p = 0; p < q; ++p) {
      uint8_t* w = nd + p;  // window of m + 1 digits
      uint64_t lead = 0;
      for (int j = 0; j <= 17; ++j) lead = lead * 10 + w[j];
      unsigned digit = static_cast<unsigned>(lead / top);
      if (digit) {
        int borrow = 0;
        for (int j = m - 1; j >= 0; --j) {
          int s = w[j + 1] - static_cast<int>(digit * bv[j]) - borrow;
          borrow = 0;
          if (s < 0) {
            borrow = (-s + 9) / 10;
            s += 10 * borrow;
          }
          w[j + 1] = static_cast<uint8_t>(s);
        }
        w[0] = static_cast<uint8_t>(w[0] - borrow);
      }
      for (;;) {  // window >= B: subtract once more
        bool ge = w[0] != 0;
        if (!ge) {
          int j = 0;
          while (j < m && w[j + 1] == bv[j]) ++j;
          ge = j == m || w[j + 1] > bv[j];
        }
        if (!ge) break;
        int borrow = 0;
        for (int j = m - 1; j >= 0; --j) {
          int s = w[j + 1] - bv[j] - borrow;
          borrow = s < 0;
          w[j + 1] = static_cast<uint8_t>(s + 10 * borrow);
        }
        w[0] = static_cast<uint8_t>(w[0] - borrow);
        ++digit;
      }
      quotient[p] = static_cast<char>('0' + digit);
      nonzero |= digit != 0;
    }
  }
  if (!nonzero) {
    result.int_digits = 0;
    result.total = result.dec_digits;
    push_zero();
    return;
  }
  uint8_t negative = l.negative ^ r.negative;
  if (q < result.dec_digits) {
    // No integer digit: the quotient's digits are the last decimals.
    emit_number(negative, 0, result.dec_digits, result.dec_digits - q, quotient, q, 0);
    return;
  }
  result.total = q;
  result.int_digits = q - result.dec_digits;
  strip_and_push(negative, quotient);
}

int compare_numbers() {
  load_operand(0);
  load_operand(1);
  const NumberOperand& l = number_operand[0];
  const NumberOperand& r = number_operand[1];
  if (l.is_zero) {
    if (r.is_zero) return 0;
    return r.negative ? 1 : -1;
  }
  if (r.is_zero || l.negative != r.negative) return l.negative ? -1 : 1;
  int c = compare_magnitudes(l, r);
  return l.negative ? -c : c;
}

int compare_strings() {
  const uint8_t* a = value_data(vstack.operand_a);
  const uint8_t* b = value_data(vstack.operand_b);
  int i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  // Stopping at the end of the right text means the left begins with it.
  if (b[i] == 0 && !test_switch(13)) return 0;
  return static_cast<int>(a[i]) - static_cast<int>(b[i]);
}

bool relation_holds(int relation, int r) {
  switch (relation) {
    case 0:
      return r >= 0;
    case 1:
      return r <= 0;
    case 2:
      return r != 0;
    case 3:
      return r == 0;
    case 4:
      return r < 0;
    case 5:
      return r > 0;
    default:
      return false;
  }
}

void format_fixed(int width, int dec, char* out) {
  width = std::max(width, 0);
  dec = std::max(dec, 0);
  int cap = std::min(width, 259);
  load_operand(0);
  const NumberOperand& v = number_operand[0];
  int ints = v.int_digits, have = v.dec_digits;
  bool negative = v.negative != 0;
  int pad = width - dec - (dec != 0) - std::max(ints, 1) - negative;
  if ((dec != 0 && width - dec < 2) || width >= 259 || pad < 0) {
    std::memset(out, '*', static_cast<size_t>(cap));
    out[cap] = 0;
    return;
  }
  char* w = out;
  std::memset(w, ' ', static_cast<size_t>(pad));
  w += pad;
  if (negative) *w++ = '-';
  if (ints == 0) *w++ = '0';
  std::memcpy(w, v.digits, static_cast<size_t>(ints));
  w += ints;
  if (dec != 0) {
    *w++ = '.';
    int kept = std::min(have, dec);
    std::memcpy(w, v.digits + ints, static_cast<size_t>(kept));
    w += kept;
    std::memset(w, '0', static_cast<size_t>(dec - kept));
    w += dec - kept;
  }
  *w = 0;
}

void number_text(char* out) {
  load_operand(0);
  const NumberOperand& v = number_operand[0];
  char* w = out;
  if (v.negative) *w++ = '-';
  if (v.int_digits == 0) *w++ = '0';
  std::memcpy(w, v.digits, v.int_digits);
  w += v.int_digits;
  if (v.dec_digits != 0) {
    *w++ = '.';
    std::memcpy(w, v.digits + v.int_digits, v.dec_digits);
    w += v.dec_digits;
  }
  *w = 0;
}
