// Exact decimal arithmetic on digit strings, comparison and conversion of
// numbers to text. Nothing here uses binary floating point.
//
// The operations work on the values at vstack.operand_a (left) and
// vstack.operand_b (right), either internal numbers or numeric field texts,
// and push their results onto the value stack.
//
// Digit limits. The internal form counts digits in 6 bits, so a number holds
// at most 63 integer and 63 decimal digits. A result that would need more
// (a product of long operands, a sum that carries into a 64th integer digit,
// VAL() of a long digit string) stops the run with error 22 "Too many digits":
// a malformed value is never written. A register reading a numeric field text
// accepts up to 126 digits on each side of the point (a numeric field may be
// 120 characters wide), so such a field can still be displayed and compared;
// only a result pushed from it is held to the 63-digit limit.
#pragma once

#include <cstdint>

// Largest integer or decimal digit count of an internal number.
inline constexpr int max_number_digits = 63;
// Largest integer or decimal digit count a register reads from text.
inline constexpr int max_register_digits = 126;

// Buffer size for a register's digit string: 126 + 126 digits, a carry digit
// and the terminator.
inline constexpr int digit_buffer_size = 2 * max_register_digits + 2;

// Spare bytes after every digit buffer: digits are copied eight at a time,
// and a copy may read or write up to seven bytes past its end.
inline constexpr int digit_slack = 8;

// Size of the output buffer format_fixed needs: up to 259 characters and the
// terminator.
inline constexpr int fixed_text_size = 260;
// Size of the output buffer number_text needs.
inline constexpr int number_text_size = digit_buffer_size + 3;

// A number register. `digits` points at the integer digits then the decimal
// digits, zero-terminated in both cases: for a well-formed internal number
// at the value's own bytes on the stack (valid until the next push over
// them), otherwise at `buffer`, where a parsed text or a repaired number is
// written.
struct NumberOperand {
  int source = 0;        // data position of the value read
  uint8_t negative = 0;  // 0 or 0x40
  uint8_t int_digits = 0;
  uint8_t dec_digits = 0;
  uint8_t is_zero = 0;  // 0 or 0x40
  const char* digits = buffer;
  char buffer[digit_buffer_size + digit_slack] = {};
};

extern NumberOperand number_operand[2];

// Reads register k from the text at its source: leading blanks, an optional
// sign, digits, an optional point and decimals; reading stops at the first
// character that does not fit ("12AB" is 12, a blank text is 0).
void parse_number(int k);
// Fills register k (0 from operand_a, 1 from operand_b) from the value there,
// internal or text form. An internal number is copied; one that breaks the
// form's rules (integer digits with leading zeros, a wrong zero bit, a byte
// that is not a digit) is read as the number its digits spell.
void load_operand(int k);
// Loads register 0 and pushes it as an internal number, negated if asked
// (zero stays positive). Used by VAL() and by the negation of a field value.
void push_register(bool negate);
// Makes operand_a an internal number: a text-form number is converted onto
// the stack above top and popped there, so operand_a points at the converted
// bytes until the next push. An internal number is left as it is.
void to_internal();

// Arithmetic on registers 0 and 1 after both are loaded and the type byte
// 0xCE pushed; each pushes the rest of the result. The result keeps the
// larger decimal count (sum, difference, quotient) or the sum of the counts
// (product); a quotient is truncated, never rounded; a division by zero
// gives zero.
void add_numbers();
void subtract_numbers();
void multiply_numbers();
void divide_numbers();

// -1, 0, +1 for operand_a against operand_b (both numbers, either form).
int compare_numbers();
// Unsigned byte comparison of the texts at operand_a and operand_b: negative,
// 0 or positive. With switch 13 off a left text that begins with the right
// text compares equal.
int compare_strings();
// True when outcome r satisfies relation code 0 >=, 1 <=, 2 <>, 3 =, 4 <, 5 >.
// Other codes are never true.
inline bool relation_holds(int relation, int r) {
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

// The number at operand_a in exactly width characters with dec decimals
// (truncated, never rounded), or asterisks when it does not fit (at most 259
// of them). out must hold fixed_text_size bytes. Negative arguments count
// as 0.
void format_fixed(int width, int dec, char* out);
// The natural text of the number at operand_a ("-0.5", "12.50", "7"). out
// must hold number_text_size bytes.
void number_text(char* out);
