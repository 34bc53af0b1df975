/*
 * Carries out the Emitter's out-of-line methods and prints a finished instruction list as
 * assembler text. Text and number constants, comments and slices taken for reordering go in
 * through the Emitter, and assembler_text turns each Instruction into one line, looking up
 * mnemonics in opcode_table.
 */
#include "emitter.h"

#include <cstdio>

#include "dcode.h"

// Quote and backslash get a backslash; any other byte outside 0x20–0x7E becomes \xHH in upper-case
// hex, so a tab is written \x09.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      q += buf;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

void Emitter::text(const std::string& s) {
  unsigned char last = s.empty() ? 0 : static_cast<unsigned char>(s.back());
  // "AB" takes the SHORT form; three characters, a NUL or a last byte of 0x80 or above need a full
  // text constant. The empty text is short too.
  bool short_form = s.size() <= 2 && last < 0x80 && s.find('\0') == std::string::npos;
  code.push_back(
      {short_form ? Instruction::short_text : Instruction::text_constant, opcode_SHORT, 0, s});
}

bool Emitter::number(const std::string& literal) {
  std::vector<uint8_t> image;
  std::string digits = literal;
  if (!digits.empty() && digits.back() == '.') digits.pop_back();  // "5." is 5
  if (!digits.empty() && digits[0] == '.') digits = "0" + digits;  // ".5" is 0.5
  if (!encode_number_constant(digits, image)) return false;
  // Only point-free literals of at most five digits up to 65535 become INT; "70000" has five
  // digits but goes to a numeric constant, as does "0.5".
  if (digits.find('.') == std::string::npos && digits.size() <= 5 && std::stol(digits) <= 65535) {
    op(opcode_INT, std::stol(digits));
    return true;
  }
  code.push_back({Instruction::number_constant, 0, 0, digits});
  return true;
}

void Emitter::comment(const std::string& s) {
  std::string line = s;
  // Line breaks become spaces so that a comment stays on one listing line.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  code.push_back({Instruction::comment, 0, 0, line});
}

Code Emitter::take(size_t mark) {
  Code part(std::make_move_iterator(code.begin() + static_cast<long>(mark)),
            std::make_move_iterator(code.end()));
  // MARK must not exceed the list's size; the moved-out tail is cut off here.
  code.resize(mark);
  return part;
}

namespace {

void print(const Instruction& in, std::string& out) {
  const OpcodeInfo& info = opcode_table[in.opcode];
  switch (in.kind) {
    case Instruction::op:
      out += "  ";
      out += info.mnemonic;
      // Any non-zero operand is printed, and a zero one only when the opcode's kind has an
      // operand.
      if (in.operand != 0 || info.kind != OperandKind::none) {
        out += ' ';
        out += std::to_string(in.operand);
      }
      break;
    case Instruction::jump:
      out += "  ";
      out += info.mnemonic;
      out += ' ';
      out += in.value;
      break;
    case Instruction::call:
      out += "  CALL " + in.value;
      break;
    case Instruction::format:
      out += "  FORMAT " + in.value;
      break;
    case Instruction::short_text:
      out += "  SHORT " + quoted(in.value);
      break;
    case Instruction::text_constant:
      out += "  PUSH " + quoted(in.value);
      break;
    case Instruction::number_constant:
      out += "  PUSH " + in.value;
      break;
    case Instruction::label:
      out += in.value + ":";
      break;
    case Instruction::comment:
      out += "; " + in.value;
      break;
    case Instruction::separator:
      break;
  }
  out += '\n';
}

}  // namespace

std::string assembler_text(const Code& code) {
  std::string out;
  out.reserve(code.size() * 12);
  for (const Instruction& in : code) print(in, out);
  return out;
}
