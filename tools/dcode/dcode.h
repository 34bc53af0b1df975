// The dCode assembler and disassembler: a readable text form of the two
// program files, NAME.OV1 (instructions) and NAME.OV2 (constants).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramImage {
  std::vector<uint8_t> code;   // OV1 bytes, 3 per instruction
  std::vector<uint8_t> texts;  // OV2 bytes
};

// Assembles source text; on failure returns false and sets error to
// "line N: message".
bool assemble(const std::string& source, ProgramImage& out, std::string& error);

// Prints a program image as source text that assembles back to the same bytes.
std::string disassemble(const ProgramImage& image);

// Encodes a constant image for a text ("..." contents, already unescaped) or
// a decimal number literal; false when it cannot be represented.
bool encode_text_constant(const std::string& text, std::vector<uint8_t>& image);
bool encode_number_constant(const std::string& literal, std::vector<uint8_t>& image);

// The opcode reference (docs/opcodes.md). Each row names the handler and the
// file under src_dir that defines it; false (with the reason in error) when
// a handler is defined in no file there.
bool opcode_reference(const std::string& src_dir, std::string& out, std::string& error);
