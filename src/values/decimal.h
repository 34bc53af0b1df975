// Exact decimal arithmetic on digit strings, comparison and conversion of
// numbers to text. Nothing here uses binary floating point.
//
// The operations work on the values at vstack.operand_a (left) and
// vstack.operand_b (right), either internal numbers or numeric field texts,
// and push their results onto the value stack.
#pragma once

#include <cstdint>

// Buffer size for a digit string: two numbers of 63 + 63 digits, a carry
// digit and the terminator.
inline constexpr int digit_buffer_size = 2 * 126 + 2;

struct NumberOperand {
  int source = 0;        // data position of the value read
  uint8_t negative = 0;  // 0 or 0x40
  uint8_t int_digits = 0;
  uint8_t dec_digits = 0;
  uint8_t is_zero = 0;  // 0 or 0x40
  char digits[digit_buffer_size];
};

extern NumberOperand number_operand[2];

// Reads register k from the text at its source.
void parse_number(int k);
// Fills register k from the value at its source (internal or text form).
void load_operand(int k);
// Loads register 0 and pushes it as an internal number, negated if asked.
void push_register(bool negate);
// Converts a text-form number at operand_a to the internal form in place of
// the caller's scratch stack.
void to_internal();

// Arithmetic on registers 0 and 1 after both are loaded and the type byte
// 0xCE pushed; each pushes the rest of the result.
void add_numbers();
void subtract_numbers();
void multiply_numbers();
void divide_numbers();

// -1, 0, +1 for operand_a against operand_b.
int compare_numbers();
// Byte comparison; with switch 13 off a left text that begins with the right
// text compares equal.
int compare_strings();
// True when outcome r satisfies relation code 0 >=, 1 <=, 2 <>, 3 =, 4 <, 5 >.
bool relation_holds(int relation, int r);

// The number at operand_a in exactly width characters with dec decimals
// (truncated, never rounded), or asterisks when it does not fit. out must
// hold width + 1 bytes (at most 260).
void format_fixed(int width, int dec, char* out);
// The natural text of the number at operand_a ("-0.5", "12.50", "7"). out
// must hold digit_buffer_size + 3 bytes.
void number_text(char* out);
