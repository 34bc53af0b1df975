// The code the compiler builds: a list of instructions, each an opcode with
// its operand or a label, which commands place, take out and put back as
// values (a STORE's value goes after the names it is written before). The
// assembler text of --listing is printed from the finished list, and the
// assembler (tools/dcode) encodes that text: one instruction encoder and one
// opcode table for both tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/opcodes.h"

struct Instruction {
  enum Kind : uint8_t {
    op,               // opcode and number operand
    jump,             // opcode whose operand is the distance to LABEL
    call,             // address form 0 to LABEL: DO of a command file
    format,           // address form 2 to LABEL: SET FORMAT TO a procedure
    short_text,       // SHORT with a text of up to two characters
    text_constant,    // PUSH of a text constant
    number_constant,  // PUSH of a numeric constant written as digits
    label,            // the place LABEL names
    comment,          // a listing line: the source line the code below comes from
    separator,        // an empty listing line between procedures
  };
  Kind kind = op;
  uint8_t opcode = 0;
  long operand = 0;
  std::string value;  // the label, text, digits or comment
};

using Code = std::vector<Instruction>;

struct Emitter {
  Code code;
  int labels = 0;

  std::string new_label() { return "L" + std::to_string(++labels); }
  void place(const std::string& label) { code.push_back({Instruction::label, 0, 0, label}); }
  void op(Opcode opcode, long operand = 0) {
    code.push_back({Instruction::op, opcode, operand, {}});
  }
  // A relative jump (or another opcode whose operand is a distance) to a label.
  void jump(Opcode opcode, const std::string& label) {
    code.push_back({Instruction::jump, opcode, 0, label});
  }
  void call(const std::string& label) { code.push_back({Instruction::call, 0, 0, label}); }
  void format(const std::string& label) { code.push_back({Instruction::format, 0, 0, label}); }
  // Pushes a character value: a short literal for up to two characters, as
  // the run-time compiler does, else a text constant.
  void text(const std::string& s);
  // Pushes a number written in the source (digits with an optional point):
  // an integer literal when it fits in 16 bits, else a numeric constant.
  // False when the number cannot be held.
  bool number(const std::string& literal);
  void comment(const std::string& s);
  void separator() { code.push_back({Instruction::separator, 0, 0, {}}); }

  // Where the code emitted next will start.
  size_t mark() const { return code.size(); }
  // Takes the instructions from MARK on out of the list.
  Code take(size_t mark);
  // Puts instructions taken out before back at the end.
  void put(const Code& part) { code.insert(code.end(), part.begin(), part.end()); }
  void put(Code&& part) {
    code.insert(code.end(), std::make_move_iterator(part.begin()),
                std::make_move_iterator(part.end()));
  }
  // Forgets the instructions from MARK on.
  void drop(size_t mark) { code.resize(mark); }
};

// The code in the assembler's syntax (docs/assembler.md).
std::string assembler_text(const Code& code);

// A text as an assembler string literal, every byte outside printable ASCII
// escaped.
std::string quoted(const std::string& s);
