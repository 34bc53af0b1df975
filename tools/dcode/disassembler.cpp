/*
 * Prints a program image back as dCode source and builds the opcode reference. disassemble lists
 * the text area first, using .const for items that re-encode to exactly the same bytes and .bytes
 * for the rest, then the instructions, with an "L<index>:" label before any one a relative jump,
 * CALL or FORMAT reaches. opcode_reference matches each opcode's handler against void functions
 * found in .cpp files under a source directory and writes a Markdown table.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "core/opcodes.h"
#include "core/program_layout.h"
#include "dcode.h"

namespace {

// Zero-padded uppercase hex: hex(9, 2) gives "0x09".
std::string hex(unsigned v, int width = 0) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", width, v);
  return buf;
}

// Quotes and backslashes get a backslash, and control or non-ASCII bytes become \xNN, all forms
// the assembler's tokenizer reads back.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Decodes the OV2 item at address as source text (a quoted text or a number),
// when it re-encodes to exactly the same bytes.
bool decode_item(const std::vector<uint8_t>& t, size_t at, std::string& text, size_t& length) {
  size_t end = at;
  while (end < t.size() && t[end] != 0) ++end;
  if (end >= t.size() || end == at) return false;
  std::vector<uint8_t> bytes(t.begin() + static_cast<long>(at),
                             t.begin() + static_cast<long>(end) + 1);
  std::vector<uint8_t> again;
  // A top-bit first byte is a text; otherwise the first two bytes count fraction and whole digits,
  // so 0x42 0x82 '1' '2' '5' '0' 0 has 2 and 2, length 3+2+2, and reads as "12.50".
  if (bytes[0] & 0x80) {
    std::string s;
    size_t k = 0;
    if (bytes[0] == 0xFF) {
      if (bytes.size() < 3) return false;
      s += static_cast<char>(bytes[1]);
      k = 2;
    } else {
      s += static_cast<char>(bytes[0] & 0x7F);
      k = 1;
    }
    for (; bytes[k]; ++k) s += static_cast<char>(bytes[k]);
    if (!encode_text_constant(s, again) || again != bytes) return false;
    text = quote(s);
  } else {
    if (bytes.size() < 3) return false;
    int d = bytes[0] & 0x3F;
    int i = bytes[1] & 0x3F;
    if (static_cast<int>(bytes.size()) != 3 + i + d) return false;
    std::string digits(bytes.begin() + 2, bytes.end() - 1);
    std::string lit = (i ? digits.substr(0, static_cast<size_t>(i)) : "0");
    if (d) lit += "." + digits.substr(static_cast<size_t>(i));
    if (!encode_number_constant(lit, again) || again != bytes) return false;
    text = lit;
  }
  length = bytes.size();
  return true;
}

}  // namespace

std::string disassemble(const ProgramImage& image) {
  std::string out = "; dCode disassembly\n";
  // Constants first, at their own addresses; bytes that are no item follow as raw bytes.
  std::map<uint32_t, std::string> const_names;
  const std::vector<uint8_t>& t = image.texts;
  size_t at = 0;
  while (at < t.size()) {
    std::string text;
    size_t length = 0;
    // The window test repeats the assembler's rule, so every .const written here assembles back.
    if (decode_item(t, at, text, length) && at % window_bytes + length <= window_read) {
      std::string name = "c" + std::to_string(at);
      const_names[static_cast<uint32_t>(at)] = name;
      out += ".const " + name + " " + std::to_string(at) + " " + text + "\n";
      at += length;
      continue;
    }
    // Up to 32 bytes go in one .bytes line, stopping early where a decodable item begins.
    size_t end = at;
    while (end < t.size() && end - at < 32) {
      std::string dummy;
      size_t len;
      if (end > at && decode_item(t, end, dummy, len)) break;
      ++end;
    }
    out += ".bytes " + std::to_string(at) + " ";
    for (size_t k = at; k < end; ++k) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", t[k]);
      out += buf;
    }
    out += "\n";
    at = end;
  }

  size_t n = image.code.size() / 3;
  std::set<size_t> labels;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* ins = &image.code[i * 3];
    uint16_t operand = static_cast<uint16_t>(ins[1] | (ins[2] << 8));
    if (ins[0] < 0x80 && opcode_table[ins[0]].kind == OperandKind::relative) {
      long target = static_cast<long>(i) + static_cast<int16_t>(operand);
      if (target >= 0 && target < static_cast<long>(n)) labels.insert(static_cast<size_t>(target));
    } else if (ins[0] >= 0x80 && ((ins[0] & 7) == 0 || (ins[0] & 7) == 2)) {
      size_t target = (static_cast<size_t>((ins[0] >> 3) & 0x0F) << 16) | operand;
      if (target < n) labels.insert(target);
    }
  }
  out += "\n";
  for (size_t i = 0; i < n; ++i) {
    if (labels.count(i)) out += "L" + std::to_string(i) + ":\n";
    const uint8_t* ins = &image.code[i * 3];
    uint16_t operand = static_cast<uint16_t>(ins[1] | (ins[2] << 8));
    std::string line = "        ";
    if (ins[0] >= 0x80) {
      uint32_t value = (static_cast<uint32_t>((ins[0] >> 3) & 0x0F) << 16) | operand;
      int form = ins[0] & 7;
      if (form == 1) {
        auto c = const_names.find(value);
        line += "PUSH " + (c != const_names.end() ? c->second : "@" + std::to_string(value));
      } else if (form == 0 || form == 2) {
        line += std::string(form == 0 ? "CALL " : "FORMAT ") +
                (value < n ? "L" + std::to_string(value) : std::to_string(value));
      } else {
        line += "RAW " + hex(ins[0], 2) + " " + std::to_string(operand);
      }
    } else {
      const OpcodeInfo& info = opcode_table[ins[0]];
      line += info.mnemonic;
      // Targets outside the program stay signed numbers, and a zero operand is left off unless the
      // opcode takes a value.
      if (info.kind == OperandKind::relative) {
        long target = static_cast<long>(i) + static_cast<int16_t>(operand);
        line += " " + (target >= 0 && target < static_cast<long>(n)
                           ? "L" + std::to_string(target)
                           : std::to_string(static_cast<int16_t>(operand)));
      } else if (operand != 0 || info.kind == OperandKind::value) {
        line += " " + std::to_string(operand);
      }
    }
    out += line + "\n";
  }
  return out;
}

namespace {

// The file (relative to src_dir) of each function whose definition starts a
// line as "void NAME() {" in a .cpp file below src_dir.
std::map<std::string, std::string> handler_files(const std::string& src_dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  std::vector<fs::path> files;
  // The error_code form leaves the list empty, not thrown, when the directory cannot be read.
  for (const auto& e : fs::recursive_directory_iterator(src_dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".cpp") files.push_back(e.path());
  // Sorted paths plus emplace make the first file in path order win for a repeated name.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
      size_t open = line.find("() {");
      if (line.rfind("void ", 0) != 0 || open == std::string::npos) continue;
      std::string name = line.substr(5, open - 5);
      if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        continue;
      out.emplace(name, fs::relative(p, src_dir).generic_string());
    }
  }
  return out;
}

// The one naming rule for the files that hold command handlers, so that
// the reference leads from an opcode to its file and back.
bool is_command_file(const std::string& file) {
  return file.rfind("commands/", 0) == 0;
}

}  // namespace

bool opcode_reference(const std::string& src_dir, std::string& out, std::string& error) {
  std::map<std::string, std::string> files = handler_files(src_dir);
  out =
      "# Opcode reference\n\nGenerated by `dasm opcodes` from the opcode table and the sources "
      "under src/. Operand kinds: `none` (not read), `value` (a number), `relative` (a signed "
      "distance from the instruction itself, written as a label in assembly). The handler of a "
      "command opcode lives in a file under `src/commands/`; `op_not_built` marks a command "
      "this version does not carry out yet.\n\n| op | mnemonic | operand | meaning | handler "
      "(file) |\n|---|---|---|---|---|\n";
  // Indexed by OperandKind's integer value.
  const char* kinds[] = {"none", "value", "relative"};
  for (int i = 0; i < opcode_count; ++i) {
    const OpcodeInfo& o = opcode_table[i];
    auto f = files.find(o.handler_name);
    if (f == files.end()) {
      error = std::string(o.handler_name) + " is defined in no file under " + src_dir;
      return false;
    }
    if (!is_command_file(f->second)) {
      error = std::string(o.handler_name) + " is defined in " + f->second +
              ": a command handler lives under commands/";
      return false;
    }
    out += "| " + std::to_string(i) + " | " + o.mnemonic + " | " + kinds[static_cast<int>(o.kind)] +
           " | " + o.meaning + " | " + o.handler_name + " (" + f->second + ") |\n";
  }
  out +=
      "\nAddress forms (opcode bytes 0x80 to 0xFF): `CALL label` (form 0), `PUSH constant` (form "
      "1), "
      "`FORMAT label` (form 2); forms 3 to 7 can only be written with `RAW`.\n";
  return true;
}
