// Decimal arithmetic on ASCII digit strings.
//
// A register holds a number as its sign, its integer and decimal digit counts
// and the digits themselves (integer digits without leading zeros, then every
// decimal digit). Two numbers are "aligned" by padding the shorter integer
// part with zeros in front and the shorter decimal part with zeros behind, so
// that both strings have the same length and the same point position.
//
// Every result is computed (in machine words or into a local fixed buffer)
// and then pushed onto the value stack over the operands it replaces. A
// register reads a well-formed operand's digits where they lie on the stack,
// so an operation reads all it needs of its operands before it writes the
// result (a result that starts with an operand's own digits is moved down
// over them, never up). Nothing is allocated per operation.
//
// The digit work is exact decimal arithmetic. Short operands (sums and
// differences of up to 36 aligned digits, factors of up to 18 digits,
// quotients of a dividend of up to 36 digits by a divisor of up to 18) are
// read as whole numbers and the result's digits written straight onto the
// stack. Longer ones are handled several digits per machine word: sums and
// differences eight ASCII digits at a time, products on groups of nine
// digits, quotients by divisors of up to 17 digits one 64-bit integer
// division per group of quotient digits (longer divisors digit by digit,
// each digit estimated from the leading digits and corrected). The results
// are exactly those of digit-by-digit schoolbook arithmetic, truncated where
// it truncates; no floating point is involved.
#include "values/decimal.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/run_state.h"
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
  raise_error(err_too_many_digits);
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

// Digits are moved eight bytes at a time. Both helpers may write up to seven
// bytes past n (callers leave room and overwrite them in order), and
// copy_down may read up to seven bytes past n of its source (digit buffers
// carry digit_slack spare bytes; digits on the stack are read this way only
// when the area holds eight more bytes). copy_down copies to a destination
// at or below its source, as results move down over their operands.
inline void fill_zeros(uint8_t* w, int n) {
  constexpr uint64_t zeros = 0x3030303030303030ULL;
  for (int i = 0; i < n; i += 8) std::memcpy(w + i, &zeros, 8);
}
inline void copy_down(uint8_t* w, const char* s, int n) {
  for (int i = 0; i < n; i += 8) {
    uint64_t x;
    std::memcpy(&x, s + i, 8);
    std::memcpy(w + i, &x, 8);
  }
}

// Pushes the headers and digits of a non-zero result (the type byte is
// already on the stack): `ints` integer digits and `dec` decimal digits made
// of `lead` "0" digits, then len digits from s, then `trail` "0" digits.
void emit_number(uint8_t negative, int ints, int dec, int lead, const char* s, int len, int trail) {
  if (ints > max_number_digits || dec > max_number_digits) too_many_digits();
  uint8_t* w = stack_room(3 + lead + len + trail + digit_slack);
  *w++ = static_cast<uint8_t>(0x80 | dec | negative);
  *w++ = static_cast<uint8_t>(0x80 | ints);
  fill_zeros(w, lead);
  w += lead;
  copy_down(w, s, len);
  w += len;
  fill_zeros(w, trail);
  w += trail;
  *w = 0;
  commit(w + 1);
}

// A zero with the result's decimal count: 0.00 keeps its two decimals.
void push_zero() {
  int dec = result.dec_digits;
  if (dec > max_number_digits) too_many_digits();
  uint8_t* w = stack_room(3 + dec + digit_slack);
  *w++ = static_cast<uint8_t>(0x80 | dec);
  *w++ = 0xC0;
  fill_zeros(w, dec);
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

// Pushes register k as the result of an addition whose other operand is zero.
void emit_aligned(int k, uint8_t negative) {
  const NumberOperand& r = number_operand[k];
  emit_number(negative, r.int_digits, result.dec_digits, result.int_digits - r.int_digits, r.digits,
              r.int_digits + r.dec_digits, result.dec_digits - r.dec_digits);
}

[[gnu::noinline, gnu::cold]] void zero_register(NumberOperand& r) {
  r.negative = 0;
  r.int_digits = r.dec_digits = 0;
  r.is_zero = 0x40;
  r.buffer[0] = 0;
  r.digits = r.buffer;
}

// Reads an internal number that breaks the form's rules into the register's
// buffer: integer digits with leading zeros, bytes that are not digits (read
// as 0), digits missing before the terminator (read as 0), or a zero bit that
// does not match the digits.
[[gnu::noinline, gnu::cold]] void repair_internal(NumberOperand& r, const uint8_t* p, uint8_t h0,
                                                  int ints, int dec) {
  while (ints > 0 && *p == '0') {
    ++p;
    --ints;
  }
  int len = ints + dec;
  bool nonzero = false;
  int n = 0;
  for (; n < len && p[n] != 0; ++n) {
    char c = is_digit(p[n]) ? static_cast<char>(p[n]) : '0';
    nonzero |= c != '0';
    r.buffer[n] = c;
  }
  std::memset(r.buffer + n, '0', static_cast<size_t>(len - n));
  r.buffer[len] = 0;
  r.digits = r.buffer;
  r.int_digits = static_cast<uint8_t>(ints);
  r.dec_digits = static_cast<uint8_t>(dec);
  r.is_zero = nonzero ? 0 : 0x40;
  r.negative = nonzero ? (h0 & 0x40) : 0;
}

// Eight ASCII digits (the first one most significant) to their value, and
// back, a word at a time: neighbouring digits are combined in pairs, pairs
// in fours and fours in eights with one multiplication each.
inline uint32_t parse8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  x -= 0x3030303030303030ULL;
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFULL;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFULL;
  x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFULL;
  return static_cast<uint32_t>(x);
}

// v < 10^8 as eight ASCII digits, the first in the lowest byte (memory
// order). Each step splits a lane into its high and low halves: /10000 once,
// then /100 and /10 in all lanes at once by multiplying with a scaled
// reciprocal, exact for lanes below 10000 and 100.
inline uint64_t eight_digits(uint32_t v) {
  uint64_t y = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007FULL;
  y = hundreds | ((y - 100 * hundreds) << 16);
  uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000FULL;
  y = tens | ((y - 10 * tens) << 8);
  return y + 0x3030303030303030ULL;
}

constexpr uint64_t powers_of_ten[20] = {1ULL,
                                        10ULL,
                                        100ULL,
                                        1000ULL,
                                        10000ULL,
                                        100000ULL,
                                        1000000ULL,
                                        10000000ULL,
                                        100000000ULL,
                                        1000000000ULL,
                                        10000000000ULL,
                                        100000000000ULL,
                                        1000000000000ULL,
                                        10000000000000ULL,
                                        100000000000000ULL,
                                        1000000000000000ULL,
                                        10000000000000000ULL,
                                        100000000000000000ULL,
                                        1000000000000000000ULL,
                                        10000000000000000000ULL};

// The value of n <= 19 digits at s (reads exactly n bytes).
inline uint64_t parse_digits(const char* s, int n) {
  uint64_t v = 0;
  for (; n >= 8; n -= 8, s += 8) v = v * 100000000 + parse8(s);
  for (; n > 0; --n) v = v * 10 + static_cast<uint64_t>(*s++ - '0');
  return v;
}

// Writes v < 10^k as exactly k <= 24 digits at out, and up to seven bytes
// more: the caller writes left to right and leaves room after the end.
inline void put_digits(uint64_t v, char* out, int k) {
  // Eight-digit groups from the most significant one; a first group of
  // fewer than eight digits is shifted so that only its last k % 8 digits
  // are written (the bytes after them are overwritten by the next group).
  const int words = k / 8, part = k % 8;
  uint32_t groups[3];
  groups[0] = static_cast<uint32_t>(v % 100000000);
  groups[1] = static_cast<uint32_t>(v / 100000000 % 100000000);
  groups[2] = static_cast<uint32_t>(v / 10000000000000000ULL);
  if (part) {
    uint64_t x = eight_digits(groups[words]) >> (8 * (8 - part));
    std::memcpy(out, &x, 8);
    out += part;
  }
  for (int i = words - 1; i >= 0; --i, out += 8) {
    uint64_t x = eight_digits(groups[i]);
    std::memcpy(out, &x, 8);
  }
}

// Small operands. When the aligned operands of a sum or difference have at
// most 36 digits, or both factors of a product at most 18, the operation is
// done on whole numbers held as two parts, high * 10^18 + low, and the
// result's digits are written straight onto the stack. The results are the
// same digits the general digit-string code gives.
constexpr uint64_t ten18 = 1000000000000000000ULL;
constexpr int max_small_digits = 36;

// Number of digits of v (1 for 0).
inline int digit_count(uint64_t v) {
  // 1233 / 4096 is just above log10(2): t is the digit count or one more.
  int bits = 64 - __builtin_clzll(v | 1);
  int t = (bits * 1233) >> 12;
  return std::max(t + (v >= powers_of_ten[t]), 1);
}

// Value of the digits at positions [from, to) (to - from <= 18) of register
// r laid out aligned: `lead` zeros, its digits, then zeros.
inline uint64_t aligned_part(const NumberOperand& r, int lead, int from, int to) {
  int len = r.int_digits + r.dec_digits;
  int begin = std::max(from, lead), end = std::min(to, lead + len);
  if (end <= begin) return 0;
  return parse_digits(r.digits + (begin - lead), end - begin) * powers_of_ten[to - end];
}

// Pushes the non-zero value high * 10^18 + low (high < 10^19, low < 10^18)
// as a number with dec decimals (the type byte is already on the stack).
// Leading zeros are dropped, never a decimal digit.
void emit_small(uint8_t negative, uint64_t high, uint64_t low, int dec) {
  int significant = high ? 18 + digit_count(high) : digit_count(low);
  int ints = std::max(significant - dec, 0);
  if (ints > max_number_digits || dec > max_number_digits) too_many_digits();
  int len = ints + dec;
  uint8_t* w = stack_room(3 + len + digit_slack);
  *w++ = static_cast<uint8_t>(0x80 | dec | negative);
  *w++ = static_cast<uint8_t>(0x80 | ints);
  char* out = reinterpret_cast<char*>(w);
  if (len > 18) {
    put_digits(high, out, len - 18);
    put_digits(low, out + len - 18, 18);
  } else {
    put_digits(low, out, len);
  }
  w += len;
  *w = 0;
  commit(w + 1);
}

// Groups of nine digits, least significant group first.
constexpr uint32_t limb_base = 1000000000;
constexpr int max_limbs = (2 * max_register_digits + 8) / 9 + 1;

// The digit string d of len digits as groups; returns the number of groups.
int to_limbs(const char* d, int len, uint32_t* out) {
  int n = 0;
  for (int end = len; end > 0; end -= 9) {
    int begin = end > 9 ? end - 9 : 0;
    out[n++] = static_cast<uint32_t>(parse_digits(d + begin, end - begin));
  }
  return n;
}

// Writes the low len digits of the number held in n groups, right-aligned,
// with leading zeros (exactly len bytes).
void from_limbs(const uint32_t* limbs, int n, char* out, int len) {
  int pos = len, k = 0;
  for (; k < n && pos >= 9; ++k, pos -= 9) {
    uint64_t low = eight_digits(limbs[k] % 100000000);
    out[pos - 9] = static_cast<char>('0' + limbs[k] / 100000000);
    std::memcpy(out + pos - 8, &low, 8);
  }
  if (k < n && pos > 0) {
    char group[9];
    uint64_t low = eight_digits(limbs[k] % 100000000);
    group[0] = static_cast<char>('0' + limbs[k] / 100000000);
    std::memcpy(group + 1, &low, 8);
    std::memcpy(out, group + 9 - pos, static_cast<size_t>(pos));
    pos = 0;
  }
  std::memset(out, '0', static_cast<size_t>(pos));
}

// Word-wise decimal arithmetic on ASCII digits. Eight digits are loaded as
// one 64-bit word and byte-swapped so that the last (least significant)
// digit is the lowest byte; with 246 added to each byte of one operand, a
// byte sum carries into the next byte exactly when the decimal digit sum
// reaches 10, so an ordinary 64-bit addition propagates the decimal carries.
// Bytes that did not carry are then brought back by subtracting 246. In a
// subtraction a byte borrows exactly when the decimal digit does, and a
// borrowing byte is brought back by subtracting 246 (adding 10 modulo 256).
constexpr uint64_t byte_ones = 0x0101010101010101ULL;
constexpr uint64_t ascii_zeros = 0x30 * byte_ones;

inline uint64_t load_word(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return __builtin_bswap64(x) - ascii_zeros;
}
inline void store_word(char* p, uint64_t digits) {
  uint64_t x = __builtin_bswap64(digits + ascii_zeros);
  std::memcpy(p, &x, 8);
}

// out = a + b + carry for eight digits; carry becomes the carry out.
inline void word_add(const char* a, const char* b, char* out, uint64_t& carry) {
  uint64_t x = load_word(a), y = load_word(b) + 0xF6 * byte_ones;
  uint64_t t = x + y;
  uint64_t over = t < x;
  uint64_t s = t + carry;
  over |= s < t;
  uint64_t carried = (((s ^ x ^ y) >> 8) & byte_ones) | (over << 56);  // carry out of each byte
  store_word(out, s - ((byte_ones & ~carried) * 0xF6));
  carry = over;
}

// out = a - b - borrow for eight digits; borrow becomes the borrow out.
inline void word_sub(const char* a, const char* b, char* out, uint64_t& borrow) {
  uint64_t x = load_word(a), y = load_word(b);
  uint64_t t = x - y;
  uint64_t under = x < y;
  uint64_t s = t - borrow;
  under |= t < borrow;
  uint64_t borrowed = (((s ^ x ^ y) >> 8) & byte_ones) | (under << 56);
  store_word(out, s - borrowed * 0xF6);
  borrow = under;
}

// Writes register k's digits aligned on the result's point into out, after
// `front` padding zeros, `total` digits in all (a whole number of words).
void lay_out_aligned(const NumberOperand& r, int front, int total, char* out) {
  int lead = front + result.int_digits - r.int_digits;
  int len = r.int_digits + r.dec_digits;
  fill_zeros(reinterpret_cast<uint8_t*>(out), lead);
  copy_down(reinterpret_cast<uint8_t*>(out + lead), r.digits, len);
  fill_zeros(reinterpret_cast<uint8_t*>(out + lead + len), total - lead - len);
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
    r.buffer[n++] = static_cast<char>(*p);
  }
  r.int_digits = static_cast<uint8_t>(n);
  r.is_zero = n == 0 ? 0x40 : 0;
  int d = 0;
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
      if (d == max_register_digits) too_many_digits();
      if (*p != '0') r.is_zero = 0;
      r.buffer[n + d++] = static_cast<char>(*p);
    }
  }
  r.dec_digits = static_cast<uint8_t>(d);
  if (r.is_zero) r.negative = 0;
  r.buffer[n + d] = 0;
  r.digits = r.buffer;
}

namespace {

// Checks len digit bytes at p, eight at a time, reading whole words (the
// caller makes sure eight bytes past the end lie in the area): a byte is a
// digit when its high nibble is 3 and its low nibble plus 6 stays below 16.
// Returns 0 when a byte is not a digit, else 1 for all zeros and 2 for a
// non-zero number.
inline int check_digits(const uint8_t* p, int len) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  auto not_digit = [](uint64_t x) {
    return ((x & (0xF0 * ones)) ^ (0x30 * ones)) |
           (((x & (0x0F * ones)) + 0x06 * ones) & (0xF0 * ones));
  };
  uint64_t bad = 0, nonzero = 0, x;
  int i = 0;
  // A loop for at most a few words: returning at the first bad word keeps
  // the compiler from turning it into a vector loop whose set-up costs more
  // than the work.
  for (; i + 8 <= len; i += 8) {
    std::memcpy(&x, p + i, 8);
    if (not_digit(x)) return 0;
    nonzero |= x & (0x0F * ones);
  }
  if (i < len) {  // the last 1 to 7 bytes: the rest of the word is masked off
    std::memcpy(&x, p + i, 8);
    uint64_t mask = (1ULL << (8 * (len - i))) - 1;  // bytes in memory order
    bad |= not_digit(x) & mask;
    nonzero |= x & (0x0F * ones) & mask;
  }
  return bad ? 0 : (nonzero ? 2 : 1);
}

}  // namespace

void load_operand(int k) {
  NumberOperand& r = number_operand[k];
  const int source = k == 0 ? vstack.operand_a : vstack.operand_b;
  r.source = source;
  if (!(type_byte(source) & 0x80)) {
    parse_number(k);
    return;
  }
  const uint8_t* p = value_data(source);
  const uint8_t h0 = p[0];
  const uint8_t h1 = h0 ? p[1] : 0;
  if (h0 == 0 || h1 == 0) {  // damaged: no room for the headers
    zero_register(r);
    return;
  }
  const int ints = h1 & 0x3F, dec = h0 & 0x3F, len = ints + dec;
  const uint8_t* d = p + 2;
  // The usual case: digits only, as many as the headers say, no leading
  // integer zero and a zero bit that matches. They are read where they are.
  if (source + 2 + len + digit_slack < value_stack_size && d[len] == 0 &&
      !(ints > 0 && d[0] == '0')) {
    int kind = check_digits(d, len);
    if (kind != 0 && (kind == 1) == ((h1 & 0x40) != 0)) {
      r.digits = reinterpret_cast<const char*>(d);
      r.int_digits = static_cast<uint8_t>(ints);
      r.dec_digits = static_cast<uint8_t>(dec);
      r.is_zero = h1 & 0x40;
      r.negative = kind == 2 ? (h0 & 0x40) : 0;
      return;
    }
  }
  repair_internal(r, d, h0, ints, dec);
}

void push_register(bool negate) {
  load_operand(0);
  const NumberOperand& r = number_operand[0];
  uint8_t negative = r.negative;
  if (negate && !r.is_zero) negative ^= 0x40;
  if (r.int_digits > max_number_digits || r.dec_digits > max_number_digits) too_many_digits();
  int len = r.int_digits + r.dec_digits;
  uint8_t* w = stack_room(4 + len + digit_slack);
  *w++ = type_internal_number;
  *w++ = static_cast<uint8_t>(0x80 | r.dec_digits | negative);
  *w++ = static_cast<uint8_t>(0x80 | r.int_digits | r.is_zero);
  copy_down(w, r.digits, len);  // may be the same bytes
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
  if (result.total <= max_small_digits) {
    const int t = result.total, split = std::max(t - 18, 0);
    const int lead_l = result.int_digits - l.int_digits;
    const int lead_r = result.int_digits - r.int_digits;
    uint64_t lh = split ? aligned_part(l, lead_l, 0, split) : 0;
    uint64_t ll = aligned_part(l, lead_l, split, t);
    uint64_t rh = split ? aligned_part(r, lead_r, 0, split) : 0;
    uint64_t rl = aligned_part(r, lead_r, split, t);
    if (l.negative == r.negative) {
      uint64_t low = ll + rl, carry = low >= ten18;
      emit_small(l.negative, lh + rh + carry, low - carry * ten18, result.dec_digits);
      return;
    }
    if (lh == rh && ll == rl) {
      push_zero();
      return;
    }
    const bool left_bigger = lh != rh ? lh > rh : ll > rl;
    uint64_t bh = left_bigger ? lh : rh, bl = left_bigger ? ll : rl;
    uint64_t sh = left_bigger ? rh : lh, sl = left_bigger ? rl : ll;
    uint64_t borrow = bl < sl;
    emit_small(left_bigger ? l.negative : r.negative, bh - sh - borrow, bl + borrow * ten18 - sl,
               result.dec_digits);
    return;
  }
  // Both operands are laid out aligned, padded in front to whole 8-digit
  // words, and added or subtracted a word at a time (word_add, word_sub).
  const int n = result.total, words = (n + 7) / 8, front = 8 * words - n;
  char a[digit_buffer_size + 2 * digit_slack], b[digit_buffer_size + 2 * digit_slack];
  char out[digit_buffer_size + 3 * digit_slack];
  char* res = out + digit_slack;  // a spare byte in front for the carry digit
  lay_out_aligned(l, front, 8 * words, a);
  lay_out_aligned(r, front, 8 * words, b);
  if (l.negative == r.negative) {
    uint64_t carry = 0;
    for (int w = words - 1; w >= 0; --w) word_add(a + 8 * w, b + 8 * w, res + 8 * w, carry);
    // The carry out of the top digit lands in the padding, or, when there is
    // none, comes out of the first word.
    int c;
    if (front > 0) {
      c = res[front - 1] == '1';
    } else {
      c = static_cast<int>(carry);
      res[-1] = '1';
    }
    emit_number(l.negative, result.int_digits + c, result.dec_digits, 0, res + front - c, n + c, 0);
    return;
  }
  // Signs differ: the larger magnitude gives the sign, the difference of the
  // magnitudes the digits.
  int c = std::memcmp(a, b, static_cast<size_t>(8 * words));
  if (c == 0) {
    push_zero();
    return;
  }
  const char* big = c > 0 ? a : b;
  const char* small = c > 0 ? b : a;
  uint64_t borrow = 0;
  for (int w = words - 1; w >= 0; --w) word_sub(big + 8 * w, small + 8 * w, res + 8 * w, borrow);
  strip_and_push(c > 0 ? l.negative : r.negative, res + front);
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
  const int la = l.int_digits + l.dec_digits, lb = r.int_digits + r.dec_digits;
  if (la <= 18 && lb <= 18) {  // the product stays below 10^36
    unsigned __int128 p =
        static_cast<unsigned __int128>(parse_digits(l.digits, la)) * parse_digits(r.digits, lb);
    uint64_t high = static_cast<uint64_t>(p / ten18);
    emit_small(l.negative ^ r.negative, high,
               static_cast<uint64_t>(p - high * static_cast<unsigned __int128>(ten18)),
               result.dec_digits);
    return;
  }
  // Schoolbook product on groups of nine digits: each partial product and
  // its carry stay below 2^64. The product of an la- and an lb-digit string
  // has exactly la + lb digits, leading zeros included.
  uint32_t a[max_limbs], b[max_limbs], product[2 * max_limbs];
  int na = to_limbs(l.digits, l.int_digits + l.dec_digits, a);
  int nb = to_limbs(r.digits, r.int_digits + r.dec_digits, b);
  std::memset(product, 0, sizeof(uint32_t) * static_cast<size_t>(na + nb));
  for (int i = 0; i < na; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < nb; ++j) {
      uint64_t t = product[i + j] + static_cast<uint64_t>(a[i]) * b[j] + carry;
      product[i + j] = static_cast<uint32_t>(t % limb_base);
      carry = t / limb_base;
    }
    product[i + nb] = static_cast<uint32_t>(carry);
  }
  char digits[2 * digit_buffer_size + digit_slack];
  from_limbs(product, na + nb, digits, result.total);
  strip_and_push(l.negative ^ r.negative, digits);
}

namespace {

// The zero a division gives (a zero operand, or a quotient with no digit
// above the result's last decimal): the shared exit of those cases.
void push_zero_quotient() {
  result.int_digits = 0;
  result.total = result.dec_digits;
  push_zero();
}

// The quotient floor(L * 10^shift / B) by one 128-bit division, when the
// scaled dividend stays below 10^36 and B below 10^18.
void divide_small(const NumberOperand& l, const char* bd, int m, int shift, uint8_t negative) {
  using u128 = unsigned __int128;
  const int la = l.int_digits + l.dec_digits;
  u128 dividend = la > 18 ? static_cast<u128>(parse_digits(l.digits, la - 18)) * ten18 +
                                parse_digits(l.digits + la - 18, 18)
                          : parse_digits(l.digits, la);
  dividend *= powers_of_ten[std::min(shift, 18)];
  if (shift > 18) dividend *= powers_of_ten[shift - 18];
  u128 quotient = dividend / parse_digits(bd, m);
  if (quotient == 0) {
    push_zero_quotient();
    return;
  }
  uint64_t high = static_cast<uint64_t>(quotient / ten18);
  emit_small(negative, high, static_cast<uint64_t>(quotient - static_cast<u128>(high) * ten18),
             result.dec_digits);
}

// The q quotient digits for a divisor B of m <= 17 digits; true when one of
// them is not zero.
bool divide_by_word(const NumberOperand& l, const char* bd, int m, int q, char* quotient) {
  const int la = l.int_digits + l.dec_digits;
  bool nonzero = false;
  // The divisor fits in 64 bits, and so do the remainder (below B) and a
  // window of the remainder followed by the next 18 - m dividend digits:
  // one 64-bit division gives that many quotient digits at once. Dividend
  // digit j is N[j]: 0 for j = 0 and past the left digits.
  // The value of count <= 18 dividend digits from position j.
  auto dividend = [&](int j, int count) -> uint64_t {
    int begin = std::max(j, 1), end = std::min(j + count, la + 1);
    if (end <= begin) return 0;
    return parse_digits(l.digits + begin - 1, end - begin) * powers_of_ten[j + count - end];
  };
  const uint64_t divisor = parse_digits(bd, m);
  uint64_t rem = dividend(0, m);
  const int group = 18 - m;
  for (int p = 0; p < q; p += group) {
    int k = std::min(group, q - p);
    uint64_t window = rem * powers_of_ten[k] + dividend(p + m, k);
    uint64_t digits = window / divisor;
    rem = window - digits * divisor;
    put_digits(digits, quotient + p, k);
    nonzero |= digits != 0;
  }
  return nonzero;
}

// The q quotient digits for a divisor B of more than 17 digits, digit by
// digit over the window nd (n dividend digits); true when one is not zero.
bool divide_long(const NumberOperand& l, const char* bd, int m, int n, int q, char* quotient) {
  const int la = l.int_digits + l.dec_digits;
  bool nonzero = false;
  // Dividend digits as values 0 to 9.
  uint8_t nd[3 * max_register_digits + 2];
  uint8_t bv[digit_buffer_size];
  // Leading 17 digits of B, plus one: dividing the window's leading 18
  // digits by it never overestimates the quotient digit and falls short
  // by at most one, which the comparison below corrects.
  nd[0] = 0;
  for (int i = 0; i < la; ++i) nd[1 + i] = static_cast<uint8_t>(l.digits[i] - '0');
  std::memset(nd + 1 + la, 0, static_cast<size_t>(n - 1 - la));
  for (int j = 0; j < m; ++j) bv[j] = static_cast<uint8_t>(bd[j] - '0');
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
  return nonzero;
}

// Pushes the q quotient digits, the last being the result's last decimal.
void push_quotient(uint8_t negative, int q, char* quotient) {
  if (q < result.dec_digits) {
    // No integer digit: the quotient's digits are the last decimals.
    emit_number(negative, 0, result.dec_digits, result.dec_digits - q, quotient, q, 0);
    return;
  }
  result.total = q;
  result.int_digits = q - result.dec_digits;
  strip_and_push(negative, quotient);
}

}  // namespace

// Long division of digit strings. The dividend N is the left digits behind
// one "0" and followed by zeros, scaled so that the quotient's last digit is
// the result's last decimal; the divisor B is the right digits without their
// leading zeros. Each quotient digit is the number of times B goes into the
// window of m + 1 digits at its position, and the window keeps the
// remainder. The quotient is exactly the truncated one of repeated
// subtraction; the digits are found without subtracting up to nine times
// each (divide_by_word, divide_long).
void divide_numbers() {
  const NumberOperand& l = number_operand[0];
  const NumberOperand& r = number_operand[1];
  result.dec_digits = std::max(l.dec_digits, r.dec_digits);
  if (l.is_zero || r.is_zero) return push_zero_quotient();
  const int n = l.int_digits + r.dec_digits + result.dec_digits + 1;
  const char* bd = r.digits;
  int m = r.int_digits + r.dec_digits;
  while (*bd == '0') {  // a divisor below 1 has leading zeros
    ++bd;
    --m;
  }
  const int q = n - m;
  if (q <= 0) return push_zero_quotient();
  const int shift = n - 1 - (l.int_digits + l.dec_digits);
  if (l.int_digits + l.dec_digits + shift <= max_small_digits && m <= 18)
    return divide_small(l, bd, m, shift, l.negative ^ r.negative);
  char quotient[3 * max_register_digits + 2 + digit_slack];
  bool nonzero =
      m <= 17 ? divide_by_word(l, bd, m, q, quotient) : divide_long(l, bd, m, n, q, quotient);
  if (!nonzero) return push_zero_quotient();
  push_quotient(l.negative ^ r.negative, q, quotient);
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
  if (b[i] == 0 && !test_switch(switch_exact)) return 0;
  return static_cast<int>(a[i]) - static_cast<int>(b[i]);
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
