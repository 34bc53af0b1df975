// The run-time expression compiler: turns the text of a macro or of an INPUT
// answer into the same postfix instructions that compiled programs use, and
// runs them through the opcode table.
//
// Code: at most 256 instructions of 3 bytes (opcode, operand low, operand
// high), ended by opcode 95. Opcode 0x81 pushes the constant image at the
// operand's offset in the constant area (256 bytes).
//
// Grammar (every binary operator left-associative):
//   expression := and-term { .OR. and-term }                    16 0
//   and-term   := not-term { .AND. not-term }                   16 1
//   not-term   := [ .NOT. ] relation                            17 0
//   relation   := sum { (= < > <> <= >= # $) sum }              16 24+r, 16 16
//   sum        := term { (+ -) term }                           16 33, 16 32
//   term       := factor { (* /) factor }                       16 34, 16 35
//   factor     := function ( args ) | EOF | # | * | DATE() | INKEY() | TIME()
//               | primary
//   primary    := + factor | - factor (17 1) | number | T | Y | F | N
//               | string | name (literal, then 6 prefix) | ( expression )
#pragma once

#include <cstdint>

#include "machine/opcode_table.h"

inline constexpr int compiled_code_size = 768;
inline constexpr int compiled_constants_size = 256;
inline constexpr uint8_t compiled_end_opcode = opcode_RETURN;

struct MacroCompiler {
  const char* source = nullptr;
  int end = 0;          // length of the text without trailing blanks and tabs
  int scan_pos = 0;     // next character to scan
  int token_start = 0;  // where the current token starts
  int token = 0;        // kind of the current token (compiler.cpp)
  bool failed = false;
  uint8_t code[compiled_code_size];
  int code_pos = 0;
  uint8_t constants[compiled_constants_size];
  int const_len = 0;
  // Details of the current token.
  int text_start = 0, text_len = 0;  // string literal, name, number
  int relation = 0;                  // relation code of a relation token
  int prefix = 0;                    // 0 none, 1 P., 2 S., 3 M.
};

extern MacroCompiler macro_compiler;

// Compiles text into macro_compiler.code and .constants; returns true when
// it failed (a syntax error, too many instructions or constants).
bool compile_expression(const char* text);

// Runs the compiled code, leaving one value on the value stack. The
// interpreter's opcode, operand and next_step are as they were afterwards.
void run_compiled();
