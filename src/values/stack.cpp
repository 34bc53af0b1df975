/*
 * Keeps the value stack in the one global `vstack` area, where each push appends bytes through
 * `push_byte` and every value ends in 0x00. That terminator lets `pop_value` find the value
 * beneath by scanning back to the previous zero. A popped value's bytes stay in place above `top`,
 * so callers read them through the returned position, or through `operand_a`, until the next push
 * overwrites them.
 */
#include "values/stack.h"

#include <cstring>

#include "core/errors.h"

ValueStack vstack;

void reset_value_stack() {
  vstack.area[0] = 0;
  vstack.top = 0;
  vstack.low_limit = value_stack_size - 1;
  vstack.operand_a = vstack.operand_b = 0;
}

void value_stack_full() {
  // Leave room for the abort's own pushes.
  reset_value_stack();
  raise_error(err_value_stack_full, " : value stack full");
}

void push_text(const uint8_t* text) {
  do push_byte(*text);
  while (*text++ != 0);
}

// Example: for the bytes 0,'C','a','b',0 with top 4, the scan stops at index 0, so top becomes 0
// and 2 (the position of 'a') is returned. An empty stack also returns 2.
int pop_value() {
  // Backward to the terminator of the value underneath, eight bytes at a
  // time while a whole word lies above the permanent 0x00 at the bottom.
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  int t = vstack.top - 1;
  for (; t >= 8; t -= 8) {
    uint64_t w;
    std::memcpy(&w, vstack.area + t - 7, 8);
    // Bit 7 is set for each byte whose low seven bits are nonzero or whose own bit 7 is set. After
    // the complement, only the zero bytes keep 0x80.
    uint64_t zero = ~(((w & low7) + low7) | w | low7);  // 0x80 in each zero byte
    if (zero) {
      // The highest flagged bit marks the zero nearest the top, and its byte index within the word
      // is that bit divided by 8.
      t = t - 7 + (63 - __builtin_clzll(zero)) / 8;
      vstack.top = t;
      return t + 2;
    }
  }
  while (t > 0 && vstack.area[t] != 0) --t;
  if (t < 0) t = 0;
  vstack.top = t;
  return t + 2;
}

void repush(int pos) {
  // `top` becomes the terminator's index, so a 0 written earlier into the data shortens the value.
  vstack.top = pos + static_cast<int>(std::strlen(value_text(pos)));
}

void push_character(const char* text) {
  push_byte('C');
  push_text(text);
}

void push_logical(bool flag) {
  push_text(flag ? "LT" : "LF");
}

// Example: 305 gives header 0 0x80, then header 1 0x83, then the digits '3','0','5'. Only the low
// 16 bits count, so at most five digits are produced.
void push_integer(unsigned n) {
  n &= 0xFFFF;
  push_byte(type_internal_number);
  push_byte(0x80);
  if (n == 0) {
    push_byte(0xC0);
    end_value();
    return;
  }
  char digits[6];
  int len = 0;
  for (unsigned v = n; v; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
  push_byte(static_cast<uint8_t>(0x80 + len));
  while (len) push_byte(static_cast<uint8_t>(digits[--len]));
  end_value();
}

void push_undefined() {
  push_byte('U');
  end_value();
}

void push_invalid() {
  push_text("X");
}

void push_constant(const uint8_t* image) {
  uint8_t b0 = image[0];
  if (b0 & 0x80) {
    push_byte('C');
    if (b0 == 0xFF) {
      ++image;
      if (*image == 0) {  // damaged image: nothing after the escape byte
        end_value();
        return;
      }
      push_byte(*image);
    } else {
      push_byte(b0 & 0x7F);
    }
    push_text(image + 1);
    return;
  }
  push_byte(type_internal_number);
  // Only the decimal count is taken from `b0`, so header 0 has bit 6 clear and a constant is
  // pushed non-negative.
  push_byte(static_cast<uint8_t>(0x80 + (b0 & 0x3F)));
  push_text(image + 1);
}

void require_type(char letter) {
  if (type_of(vstack.operand_a) != letter) {
    char text[2] = {letter, 0};
    raise_error(err_wrong_type, text);
  }
}

bool invalid_on_mismatch(char letter) {
  if (type_of(vstack.operand_a) == letter) return false;
  push_invalid();
  return true;
}

// Only integer digits are read, so "  12.50" gives 12. Digits wrap modulo 2^32, the result keeps
// the low 31 bits, and only mode 2 applies the sign.
int32_t pop_integer(int mode) {
  if (mode != 0) vstack.operand_a = pop_value();
  int pos = vstack.operand_a;
  if (type_of(pos) != 'N') {
    if (mode == 4) return -1;
    raise_error(err_wrong_type, "N");
  }
  const uint8_t* d = value_data(pos);
  int64_t n = 0;
  bool negative = false;
  if (type_byte(pos) & 0x80) {
    negative = d[0] & 0x40;
    int digits = d[1] & 0x3F;
    for (int i = 0; i < digits; ++i) n = (n * 10 + (d[2 + i] - '0')) & 0xFFFFFFFF;
  } else {
    while (is_blank_class(*d)) ++d;
    if (*d == '-' || *d == '+') negative = *d++ == '-';
    for (; *d >= '0' && *d <= '9'; ++d) n = (n * 10 + (*d - '0')) & 0xFFFFFFFF;
  }
  int32_t v = static_cast<int32_t>(n & 0x7FFFFFFF);
  return mode == 2 && negative ? -v : v;
}

char* trim_name(char* text) {
  while (is_blank_class(static_cast<uint8_t>(*text))) ++text;
  char* end = text + std::strlen(text);
  while (end > text && end[-1] == ' ') *--end = 0;
  return text;
}

char* pop_name() {
  int pos = pop_value();
  // The name is trimmed before the type check, so the error can name it.
  char* name = trim_name(value_text(pos));
  if (type_of(pos) != 'C') raise_error(err_name_not_text, name);
  return name;
}
