#include "emitter.h"

#include <cstdio>
#include <cstring>

#include "dcode.h"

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

void Emitter::op(int opcode, long operand) {
  out += "  ";
  // The assembler reads CALL as the call form: opcode 90 goes by number.
  if (std::strcmp(opcode_table[opcode].mnemonic, "CALL") == 0) {
    out += "OP " + std::to_string(opcode) + " " + std::to_string(operand) + "\n";
    ++instructions;
    return;
  }
  out += opcode_table[opcode].mnemonic;
  if (operand != 0 || opcode_table[opcode].kind != OperandKind::none) {
    out += ' ';
    out += std::to_string(operand);
  }
  out += '\n';
  ++instructions;
}

void Emitter::jump(int opcode, const std::string& label) {
  out += "  ";
  out += opcode_table[opcode].mnemonic;
  out += ' ';
  out += label;
  out += '\n';
  ++instructions;
}

void Emitter::call(const std::string& label) {
  out += "  CALL " + label + "\n";
  ++instructions;
}

void Emitter::format(const std::string& label) {
  out += "  FORMAT " + label + "\n";
  ++instructions;
}

void Emitter::text(const std::string& s) {
  unsigned char last = s.empty() ? 0 : static_cast<unsigned char>(s.back());
  if (s.size() <= 2 && last < 0x80 && s.find('\0') == std::string::npos)
    out += "  SHORT " + quoted(s) + "\n";
  else
    out += "  PUSH " + quoted(s) + "\n";
  ++instructions;
}

bool Emitter::number(const std::string& literal) {
  std::vector<uint8_t> image;
  std::string digits = literal;
  if (!digits.empty() && digits.back() == '.') digits.pop_back();  // "5." is 5
  if (!digits.empty() && digits[0] == '.') digits = "0" + digits;  // ".5" is 0.5
  if (!encode_number_constant(digits, image)) return false;
  if (digits.find('.') == std::string::npos && digits.size() <= 5 && std::stol(digits) <= 65535) {
    op(127, std::stol(digits));
    return true;
  }
  out += "  PUSH " + digits + "\n";
  ++instructions;
  return true;
}

void Emitter::comment(const std::string& s) {
  out += "; ";
  for (char c : s) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
}
