// The value stack and the byte layout of values.
//
// A value is a type byte, data bytes that are never 0x00 (0xFF stands for a
// character of code 0) and a 0x00 terminator:
//
//   type  letter  data
//   0x43  C       the characters
//   0x4C  L       one character ("T" or "F" when the system makes it)
//   0x4E  N       a numeric field's text as stored ("  12.50")
//   0xCE  N       internal number: header 0, header 1, digits
//   0x55  U       none: undefined name
//   0x58  X       none: invalid operands
//
// Internal number headers:
//   header 0: bit 7 = 1, bit 6 = negative, bits 0-5 = d decimal digits
//   header 1: bit 7 = 1, bit 6 = zero,     bits 0-5 = i integer digits
//   then i integer digits (no leading zero) and d decimal digits, ASCII.
//
// Constant images (OV2 items and the macro compiler's constants):
//   b0 with bit 7 set, not 0xFF: character; b0 & 0x7F is the first character
//   b0 = 0xFF: character; the next byte is the first character itself
//   b0 with bit 7 clear: number; b0 = 0x40 + d, then header 1, the digits
//   every image ends with 0x00.
//
// The stack grows upward from a permanent 0x00 at the first byte of the area;
// the list of pending input fields grows downward from its last byte. A push
// that would meet that list stops the run with a clear error instead of
// overwriting it.
#pragma once

#include <cstdint>

inline constexpr int value_stack_size = 3700;
inline constexpr uint8_t type_internal_number = 0xCE;  // 'N' with bit 7 set

struct ValueStack {
  uint8_t area[value_stack_size];
  int top = 0;                           // position of the last byte written
  int low_limit = value_stack_size - 1;  // get_top() of the GET list (screen/get_list.h)
  int operand_a = 0, operand_b = 0;      // data positions of the last operands popped
};

extern ValueStack vstack;

inline uint8_t* value_data(int pos) {
  return vstack.area + pos;
}
inline char* value_text(int pos) {
  return reinterpret_cast<char*>(vstack.area + pos);
}

void reset_value_stack();

[[noreturn]] void value_stack_full();
inline void push_byte(uint8_t b) {
  if (vstack.top + 1 >= vstack.low_limit) value_stack_full();
  vstack.area[++vstack.top] = b;
}
void push_text(const uint8_t* text);  // the terminator included
inline void push_text(const char* text) {
  push_text(reinterpret_cast<const uint8_t*>(text));
}
inline void end_value() {
  push_byte(0);
}

// Pops the top value; returns the position of its first data byte.
int pop_value();
// Makes the (possibly shortened) value whose data starts at pos the top again.
void repush(int pos);
// Type letter (bit 7 cleared) of the value whose data starts at pos.
inline char type_of(int pos) {
  return static_cast<char>(vstack.area[pos - 1] & 0x7F);
}
inline uint8_t type_byte(int pos) {
  return vstack.area[pos - 1];
}

void push_character(const char* text);
void push_logical(bool flag);
void push_integer(unsigned n);
void push_undefined();
void push_invalid();
void push_constant(const uint8_t* image);

void require_type(char letter);
bool invalid_on_mismatch(char letter);
inline bool is_internal_number() {
  return vstack.area[vstack.operand_a - 1] & 0x80;
}

// Integer part of a number: mode 0 the value at operand_a, 1 pop (magnitude),
// 2 pop (signed), 4 pop and -1 when not a number. Modes 0-2 raise error 11.
int32_t pop_integer(int mode);

// Pops a name: trimmed by trim_name (in place, on the popped bytes); error
// 23 when not a character value. The text stays valid until the next push.
char* pop_name();
// A name as it is taken from a value: leading blanks skipped, trailing
// spaces cut in place. Returns its first character.
char* trim_name(char* text);

// Truth of a logical's character: "T" or "Y" in either case.
inline bool is_true(uint8_t c) {
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// True when a character counts as a blank in names and numbers.
inline bool is_blank_class(uint8_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x89 && c <= 0x8D) || c == 0xA0;
}
