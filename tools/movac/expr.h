// Expressions of the source text, compiled by the grammar the run-time
// expression compiler uses (values/expression_grammar.h) with its source
// forms: the dotted logical constants (.T. .F. .Y. .N.), the empty string,
// "_" in names and macros (&name). Here the instructions are written in the
// assembler's syntax.
//
// A macro is substituted before the expression is read, as dBASE II did: an
// expression holding one is compiled to the joining of its text at run time
// (each &name by opcode 125) and evaluated by the run-time compiler (opcode
// 55), so that "? &E * 3" with E = "1+2" prints 7.
#pragma once

#include <string>

#include "emitter.h"

struct ExprResult {
  bool ok = true;
  size_t error_pos = 0;  // where the fault lies in the text
  std::string message;
};

// Compiles the expression starting at POS in TEXT; POS is left after it (at
// the first token that cannot continue it). Nothing but blanks is skipped
// before it.
// DOLLAR, when 0 or 1, makes a "$" not followed by "(" the current row (0)
// or column (1) of @ co-ordinates.
ExprResult compile_expression(const std::string& text, size_t& pos, Emitter& em, int dollar = -1);

// Emits the pieces of TEXT[from, to) as one character value built at run
// time: literal runs as constants, each &name (an optional "." after the
// name ends it and is dropped) substituted by opcode 125, joined by the
// character "+". Empty text pushes the empty string.
void emit_macro_text(const std::string& text, size_t from, size_t to, Emitter& em);

// True when TEXT[from, to) holds "&" followed by a letter outside quotes
// (or inside them, where dBASE II substituted too).
bool has_macro(const std::string& text, size_t from, size_t to);

bool name_char(char c);
bool name_start(char c);
