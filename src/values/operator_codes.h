// The operands of opcode 16 (binary operators) and opcode 17 (unary
// operators and functions), declared once for the decoder (commands/values/operators.cpp)
// and for every encoder (the run-time expression compiler, the program
// compiler). An encoder names these constants; it never derives a code from
// the order of some other list.
//
// Opcode 16 operand:
//
//    bit 6            bits 3-5   bits 0-2
//   +----------------+----------+---------+
//   | macro after    |  group   | variant |
//   | a join (1)     |          |         |
//   +----------------+----------+---------+
//
// Opcode 17 operand: the function number, 0 to 11.
#pragma once

#include <cstdint>

enum OperatorGroup : uint8_t {
  group_logical = 0,    // variant: logical_or, logical_and
  group_position = 1,   // @( needle, haystack )
  group_contained = 2,  // $ between operands
  group_compare = 3,    // variant: a Relation
  group_arith = 4,      // variant: an ArithVariant (texts: a JoinVariant)
};

enum LogicalVariant : uint8_t { logical_or = 0, logical_and = 1 };

// Relation codes; compare_* results r are tested as relation_holds says.
enum Relation : uint8_t {
  relation_greater_equal = 0,  // >=
  relation_less_equal = 1,     // <=
  relation_not_equal = 2,      // <> and #
  relation_equal = 3,          // =
  relation_less = 4,           // <
  relation_greater = 5,        // >
};
inline constexpr int relation_count = 6;

enum ArithVariant : uint8_t {
  arith_subtract = 0,
  arith_add = 1,
  arith_multiply = 2,
  arith_divide = 3
};
inline constexpr int arith_variant_count = 4;

// The character joins share the codes of - and +: variant 0 moves the left
// text's trailing blanks to the end of the result, variant 1 joins as is.
enum JoinVariant : uint8_t { join_trimmed = arith_subtract, join_plain = arith_add };

inline constexpr int operator_group_shift = 3;
inline constexpr uint16_t operator_variant_mask = 7;
inline constexpr uint16_t operator_macro_flag = 0x40;  // macro substitution after join_plain

constexpr uint16_t binary_operand(OperatorGroup group, int variant) {
  return static_cast<uint16_t>(group << operator_group_shift | variant);
}
constexpr int operator_group_of(uint16_t operand) {
  return (operand >> operator_group_shift) & 7;
}
constexpr int operator_variant_of(uint16_t operand) {
  return operand & operator_variant_mask;
}

// The whole operands of opcode 16 as the compilers write them; a comparison
// is binary_operand(group_compare, relation).
enum BinaryOperator : uint16_t {
  binary_or = binary_operand(group_logical, logical_or),          // .OR.
  binary_and = binary_operand(group_logical, logical_and),        // .AND.
  binary_position = binary_operand(group_position, 0),            // @( a, b )
  binary_contained = binary_operand(group_contained, 0),          // a $ b
  binary_subtract = binary_operand(group_arith, arith_subtract),  // -
  binary_add = binary_operand(group_arith, arith_add),            // +
  binary_multiply = binary_operand(group_arith, arith_multiply),  // *
  binary_divide = binary_operand(group_arith, arith_divide),      // /
};

// Opcode 17: unary operators and one-argument functions.
enum Function : uint8_t {
  function_not = 0,     // .NOT.
  function_negate = 1,  // unary minus
  function_upper = 2,   // !( text )
  function_type = 3,    // TYPE()
  function_int = 4,     // INT()
  function_val = 5,     // VAL()
  function_len = 6,     // LEN()
  function_chr = 7,     // CHR()
  function_file = 8,    // FILE()
  function_trim = 9,    // TRIM()
  function_rank = 10,   // RANK()
  function_test = 11,   // TEST()
};
inline constexpr int function_count = 12;

// Opcode 126 (a short literal): bit 7 marks a logical, bit 8 gives .T.
inline constexpr uint16_t short_logical_flag = 0x80;
inline constexpr uint16_t short_true_flag = 0x100;
inline constexpr uint16_t short_true = short_logical_flag | short_true_flag;
inline constexpr uint16_t short_false = short_logical_flag;

// The characters a short literal that is not a logical pushes: 0 to 2, the
// high byte first. A zero low byte under a non-zero high byte is not pushed:
// it would end the value after one character and leave a stray terminator
// on the stack, so such an operand gives the one-character string. out
// holds 3 bytes and is terminated; returns the count.
inline int short_literal_text(uint16_t operand, char* out) {
  int n = 0;
  if (operand >> 8) out[n++] = static_cast<char>(operand >> 8);
  if (operand & 0xFF) out[n++] = static_cast<char>(operand & 0xFF);
  out[n] = 0;
  return n;
}

// Missing last arguments, pushed by the compilers: STR( n, len ) has no
// decimals, $( text, start ) takes up to 500 characters.
inline constexpr int str_default_decimals = 0;
inline constexpr int substr_default_length = 500;
