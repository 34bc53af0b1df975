// The run-time expression compiler: turns the text of a macro or of an INPUT
// answer into the same postfix instructions that compiled programs use, and
// runs them through the opcode table.
//
// Code: at most 256 instructions of 3 bytes (opcode, operand low, operand
// high), ended by opcode 95. Opcode 0x81 pushes the constant image at the
// operand's offset in the constant area (256 bytes).
//
// The grammar, its tokens and the code of each construct are in
// values/expression_grammar.h, shared with the program compiler.
#pragma once

#include <cstdint>

#include "core/opcodes.h"

inline constexpr int compiled_code_size = 768;
inline constexpr int compiled_constants_size = 256;
inline constexpr uint8_t compiled_end_opcode = opcode_RETURN;

struct MacroCompiler {
  const char* source = nullptr;
  int end = 0;  // length of the text without trailing blanks and tabs
  bool failed = false;
  uint8_t code[compiled_code_size];
  int code_pos = 0;
  uint8_t constants[compiled_constants_size];
  int const_len = 0;
};

extern MacroCompiler macro_compiler;

// Compiles text into macro_compiler.code and .constants; returns true when
// it failed (a syntax error, too many instructions or constants).
bool compile_expression(const char* text);
