// The compiler writes its program in the assembler's syntax and has the
// assembler encode it: one instruction encoder and one opcode table for both
// tools, and a listing that assembles to the very same program files.
#pragma once

#include <cstdint>
#include <string>

#include "core/opcodes.h"

struct Emitter {
  std::string out;  // assembler source
  int labels = 0;
  size_t instructions = 0;

  std::string new_label() { return "L" + std::to_string(++labels); }
  void place(const std::string& label) {
    out += label;
    out += ":\n";
  }
  // An instruction by opcode number; its mnemonic comes from the opcode table.
  void op(int opcode, long operand = 0);
  // A relative jump (or another opcode whose operand is a distance) to a label.
  void jump(int opcode, const std::string& label);
  void call(const std::string& label);    // address form 0
  void format(const std::string& label);  // address form 2
  // Pushes a character value: a short literal for up to two characters, as
  // the run-time compiler does, else a text constant.
  void text(const std::string& s);
  // Pushes a number written in the source (digits with an optional point):
  // an integer literal when it fits in 16 bits, else a numeric constant.
  // False when the number cannot be held.
  bool number(const std::string& literal);
  void comment(const std::string& s);
};

// A text as an assembler string literal, every byte outside printable ASCII
// escaped.
std::string quoted(const std::string& s);
