// The operator and function instructions: opcode 16 (binary operators),
// opcode 17 (unary operators and functions 0 to 11), substring, STR(), and
// the record functions EOF, # and *.
//
// An operator never raises an error for operands of the wrong type: it
// pushes the invalid value X, and the command that finally consumes the
// value reports it. Results are written over the operands' stack bytes; text
// functions work in place or move bytes down.
//
// Instructions the compilers never produce (a group above 4 in opcode 16, a
// relation code above 5, an arithmetic variant above 3, a function number
// above 11 in opcode 17) stop the run with error 25, like any other
// unrecognizable instruction, whatever the operands' types: they mean the
// program file is not one this run-time understands.
#include <algorithm>
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/filename.h"
#include "database/workarea.h"
#include "memvars/macro.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "values/decimal.h"
#include "values/operator_codes.h"
#include "values/stack.h"

namespace {

[[noreturn]] void bad_instruction(const char* what) {
  std::string text = " (";
  text += what;
  text += ")";
  raise_error(err_bad_dcode, text);
}

// Position (0-based) of the first occurrence of the needle in the haystack,
// or -1. An empty needle is found at 0.
int find_text(const char* needle, const char* haystack) {
  const char* hit = std::strstr(haystack, needle);
  return hit ? static_cast<int>(hit - haystack) : -1;
}

// Character joining, in place: left then right (join_plain), or the left
// without its trailing blanks, the right, then those blanks (join_trimmed).
void join_texts(int variant) {
  uint8_t* left = value_data(vstack.operand_a);
  uint8_t* right = value_data(vstack.operand_b);
  size_t left_len = std::strlen(reinterpret_cast<char*>(left));
  size_t right_len = std::strlen(reinterpret_cast<char*>(right));
  size_t blanks = 0;
  if (variant == join_trimmed)
    while (blanks < left_len && left[left_len - 1 - blanks] == ' ') ++blanks;
  uint8_t* dest = left + left_len - blanks;
  std::memmove(dest, right, right_len);
  std::memset(dest + right_len, ' ', blanks);
  dest[right_len + blanks] = 0;
  vstack.top = static_cast<int>(dest + right_len + blanks - vstack.area);
}

void push_negative_six() {
  const uint8_t bytes[] = {type_internal_number, 0xC0, 0x81, '6', 0};
  for (uint8_t b : bytes) push_byte(b);
}

}  // namespace

// 16: binary operator. Operand bits 3-5 group, 0-2 variant, 6 macro
// substitution after a character join.
void op_binary() {
  int operand = interp.operand;
  int group = operator_group_of(operand);
  int variant = operator_variant_of(operand);
  if (group > group_arith) bad_instruction("operator group");
  if (group == group_compare && variant >= relation_count) bad_instruction("relation");

  vstack.operand_b = pop_value();
  vstack.operand_a = pop_value();
  char type = type_of(vstack.operand_a);
  if (type != type_of(vstack.operand_b)) {
    push_invalid();
    return;
  }
  switch (group) {
    case group_logical: {
      if (type != 'L') break;
      bool left = is_true(*value_data(vstack.operand_a));
      bool right = is_true(*value_data(vstack.operand_b));
      push_logical(variant == logical_or ? (left || right) : (left && right));
      return;
    }
    case group_position: {
      if (type != 'C') break;
      const char* needle = value_text(vstack.operand_a);
      int at = *needle ? find_text(needle, value_text(vstack.operand_b)) : -1;
      push_integer(static_cast<unsigned>(at + 1));
      return;
    }
    case group_contained: {
      if (type != 'C') break;
      const char* haystack = value_text(vstack.operand_b);
      push_logical(*haystack && find_text(value_text(vstack.operand_a), haystack) >= 0);
      return;
    }
    case group_compare: {
      if (type != 'C' && type != 'N') break;
      int r = type == 'N' ? compare_numbers() : compare_strings();
      push_logical(relation_holds(variant, r));
      return;
    }
    case group_arith: {
      if (type == 'N') {
        if (variant >= arith_variant_count) bad_instruction("arithmetic variant");
        load_operand(0);
        load_operand(1);
        push_byte(type_internal_number);
        switch (variant) {
          case arith_subtract:
            subtract_numbers();
            break;
          case arith_add:
            add_numbers();
            break;
          case arith_multiply:
            multiply_numbers();
            break;
          default:
            divide_numbers();
            break;
        }
        return;
      }
      if (type != 'C' || variant > join_plain) break;
      join_texts(variant);
      // substitute_at_end itself stops a chain that never ends (a variable
      // whose text ends with a reference to itself).
      if (variant == join_plain && (operand & operator_macro_flag))
        while (substitute_at_end()) {
        }
      return;
    }
  }
  push_invalid();
}

// 17: unary operator or function, by number.
void op_function() {
  int function = interp.operand;
  if (function >= function_count) bad_instruction("function number");
  vstack.operand_a = pop_value();
  int pos = vstack.operand_a;
  char type = type_of(pos);
  uint8_t* data = value_data(pos);

  static constexpr char needs[function_count] = {'L', 'N', 'C', 0,   'N', 'C',
                                                 'C', 'N', 'C', 'C', 'C', 0};
  if (needs[function] && invalid_on_mismatch(needs[function])) return;

  switch (function) {
    case function_not:
      push_logical(!is_true(data[0]));
      break;
    case function_negate:
      // A well-formed internal number has its sign flipped in place; zero
      // stays positive. A field's text, or a damaged number, is read and
      // pushed negated.
      if (is_internal_number()) {
        load_operand(0);
        const NumberOperand& r = number_operand[0];
        if (r.digits == value_text(pos) + 2) {
          if (!r.is_zero) data[0] ^= 0x40;
          repush(pos);
          break;
        }
      }
      push_register(true);
      break;
    case function_upper:
      for (uint8_t* p = data; *p; ++p) *p = ascii_upper(*p);
      repush(pos);
      break;
    case function_type: {
      if (type == 'X' || type == 0) {
        push_invalid();
        break;
      }
      const char letter[2] = {type, 0};
      push_character(letter);
      break;
    }
    case function_int: {  // integer digits only, truncated toward zero
      load_operand(0);
      const NumberOperand& r = number_operand[0];
      int ints = r.int_digits;
      if (ints > max_number_digits) raise_error(err_too_many_digits);
      push_byte(type_internal_number);
      push_byte(static_cast<uint8_t>(0x80 | (ints ? r.negative : 0)));
      push_byte(static_cast<uint8_t>(ints ? 0x80 | ints : 0xC0));
      for (int i = 0; i < ints; ++i) push_byte(static_cast<uint8_t>(r.digits[i]));
      end_value();
      break;
    }
    case function_val:
      push_register(false);
      break;
    case function_len:
      push_integer(static_cast<unsigned>(std::strlen(value_text(pos))));
      break;
    case function_chr: {  // code n mod 256, and 0 stands as 0xFF
      uint8_t code = static_cast<uint8_t>(pop_integer(0) & 0xFF);
      push_byte('C');
      push_byte(code ? code : 0xFF);
      end_value();
      break;
    }
    case function_file: {
      repush(pos);
      std::string name = make_file_name(pop_name(), ".DBF");
      bool found = name.find('*') == std::string::npos && !platform::find_files(name).empty();
      push_logical(found);
      break;
    }
    case function_trim: {  // an all-blank or empty text leaves one blank
      size_t len = std::strlen(value_text(pos));
      while (len > 0 && data[len - 1] == ' ') --len;
      if (len == 0) data[len++] = ' ';
      data[len] = 0;
      repush(pos);
      break;
    }
    case function_rank: {  // 0xFF stands for code 0
      uint8_t c = data[0];
      push_integer(c == 0xFF ? 0 : c);
      break;
    }
    case function_test:  // -6 for a number, else the length of the data
      if (type == 'N')
        push_negative_six();
      else
        push_integer(static_cast<unsigned>(std::strlen(value_text(pos))));
      break;
  }
}

// 116: $( text, start, length ). The compiler passes length 500 when only
// two arguments are given.
void op_substring() {
  int32_t length = pop_integer(4);
  int32_t start = pop_integer(4);
  vstack.operand_a = pop_value();
  int pos = vstack.operand_a;
  if (length == -1 || start == -1 || type_of(pos) != 'C') {
    push_invalid();
    return;
  }
  uint8_t* text = value_data(pos);
  int32_t text_len = static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(text)));
  if (length == 0) {
    push_logical(start != 0 && start <= text_len);
    return;
  }
  if (start == 0 || start > text_len) {
    int32_t blanks = length == 500 ? 1 : length;
    push_byte('C');
    for (int32_t i = 0; i < blanks; ++i) push_byte(' ');
    end_value();
    return;
  }
  int32_t count = std::min(length, text_len - start + 1);
  std::memmove(text, text + start - 1, static_cast<size_t>(count));
  text[count] = 0;
  repush(pos);
}

// 118: STR( number, width, decimals ). The compiler passes 0 decimals when
// only two arguments are given.
void op_str() {
  int32_t decimals = pop_integer(4);
  int32_t width = pop_integer(4);
  vstack.operand_a = pop_value();
  if (decimals == -1 || width == -1 || type_of(vstack.operand_a) != 'N') {
    push_invalid();
    return;
  }
  if (width == 0) {
    push_logical(false);
    return;
  }
  if (decimals == width) {
    push_byte('C');
    for (int32_t i = 0; i < width; ++i) push_byte(' ');
    end_value();
    return;
  }
  char text[fixed_text_size];
  format_fixed(width, decimals, text);
  push_character(text);
}

// 117: EOF of the selected work area.
void op_eof() {
  push_logical(area_at_eof());
}

// 115: # the current record number of the selected work area.
void op_record_number() {
  push_integer(area_record_number());
}

// 114: * whether the current record carries the deletion mark.
void op_deleted_mark() {
  push_logical(area_record_deleted());
}
