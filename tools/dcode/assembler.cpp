/*
 * Turns dCode source text into a program image: a code vector of 3-byte instructions and a text
 * area of constants reached by 20-bit addresses. Assembler::run splits the source into lines and
 * tokenizes each. It binds any leading "name:" labels to the next instruction's index, then
 * statement sends the rest to directive or instruction. Instructions are emitted at once; a label
 * operand is written as zero and recorded as a fixup, which resolve patches after the last line,
 * so labels may be used before their definition. Constants go into texts_ at fixed or chosen
 * addresses, with used_ guarding against overlap, and the first failure stops assembly.
 */
#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "core/opcodes.h"
#include "core/program_layout.h"
#include "dcode.h"

namespace {

// The largest value a 20-bit text address or call target can hold.
constexpr uint32_t max_address = (1u << 20) - 1;

// value holds the parsed integer of a whole number and the character code of a chr; for numbers
// with a '.', words and strings it stays zero and only text counts.
struct Token {
  enum Kind { word, number, string, chr, end } kind = end;
  std::string text;
  int64_t value = 0;
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// instruction is an instruction index, not a byte offset (its bytes start at instruction*3); line
// is kept for the error message.
struct Fixup {
  size_t instruction;
  std::string label;
  enum Kind { relative, absolute } kind;
  int line;
};

class Assembler {
 public:
  bool run(const std::string& source, ProgramImage& out, std::string& error);

 private:
  // Stores the message with its line and returns false, so each failing path ends in return
  // fail(...) and callers stop at the first one.
  bool fail(int line, const std::string& message) {
    error_ = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool tokenize(const std::string& text, int number, Line& line);
  bool statement(const Line& line);
  bool directive(const Line& line);
  bool instruction(const Line& line);
  bool operand_of(const Line& line, size_t at, OperandKind kind, uint16_t& operand);
  bool constant_address(const Line& line, const Token& t, uint32_t& address);
  bool place_constant(const std::vector<uint8_t>& image, int line, uint32_t& address);
  bool put_constant_at(uint32_t address, const std::vector<uint8_t>& image, int line);
  // The operand goes little-endian: operand 0x1234 gives bytes op, 0x34, 0x12.
  void emit(uint8_t opcode, uint16_t operand) {
    code_.push_back(opcode);
    code_.push_back(static_cast<uint8_t>(operand & 0xFF));
    code_.push_back(static_cast<uint8_t>(operand >> 8));
  }
  // Also the index the next emitted instruction gets, which labels and fixups record.
  size_t count() const { return code_.size() / 3; }
  bool resolve();

  std::vector<uint8_t> code_;
  std::vector<uint8_t> texts_;
  std::vector<bool> used_;  // OV2 bytes taken by placed items
  std::map<std::string, size_t> labels_;
  std::map<std::string, uint32_t> constants_;  // named .const items
  // Images of chosen-address constants to their address, so a repeated text or number is stored
  // once and shared.
  std::map<std::vector<uint8_t>, uint32_t> pooled_;
  std::vector<Fixup> fixups_;
  // One past the last chosen-address constant; placement resumes here or at the end of texts_,
  // whichever is greater.
  uint32_t next_free_ = 0;
  std::string error_;
};

// Blanks and commas separate tokens, and ';' or '#' outside a quote ends the line; inside quotes
// every character up to the matching quote is kept.
bool Assembler::tokenize(const std::string& text, int number, Line& line) {
  line.number = number;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ';' || c == '#') break;
    if (std::isspace(c) || c == ',') {
      ++i;
      continue;
    }
    Token t;
    if (c == '"' || c == '\'') {
      char quote = static_cast<char>(c);
      std::string s;
      ++i;
      for (;; ++i) {
        if (i >= text.size()) return fail(number, "unterminated string");
        char d = text[i];
        if (d == quote) break;
        // \xHH with two hex digits gives that byte, \n, \r and \t their control codes, and any
        // other character stands for itself, so \" gives a quote and a lone \x gives 'x'.
        if (d == '\\' && i + 1 < text.size()) {
          char e = text[++i];
          if (e == 'x' && i + 2 < text.size() &&
              std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
              std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            s += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
          } else if (e == 'n') {
            s += '\n';
          } else if (e == 'r') {
            s += '\r';
          } else if (e == 't') {
            s += '\t';
          } else {
            s += e;
          }
          continue;
        }
        s += d;
      }
      ++i;
      if (quote == '\'') {
        if (s.size() != 1) return fail(number, "a character literal holds one character");
        t.kind = Token::chr;
        t.value = static_cast<unsigned char>(s[0]);
      } else {
        t.kind = Token::string;
      }
      t.text = s;
    } else {
      size_t start = i;
      // A bare item runs to a blank, comma or ';', so a '#' inside it does not end it.
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             text[i] != ',' && text[i] != ';')
        ++i;
      t.text = text.substr(start, i - start);
      const std::string& w = t.text;
      auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
      // "-5", ".5" and "-.5" count as numbers, while "-", ".T." and ".at" are words.
      bool numeric = digit(w[0]) || ((w[0] == '-' || w[0] == '+' || w[0] == '.') && w.size() > 1 &&
                                     (digit(w[1]) || (w[1] == '.' && w.size() > 2 && digit(w[2]))));
      t.kind = numeric ? Token::number : Token::word;
      // Numbers with a '.' keep value 0 and are used by their text. Others are parsed with base 0,
      // so "0x1F" is hex and a leading 0 means octal; leftover characters, as in "12ab", fail.
      if (numeric && w.find('.') == std::string::npos) {
        char* endp = nullptr;
        t.value = std::strtoll(w.c_str(), &endp, 0);
        if (*endp) return fail(number, "bad number " + w);
      }
    }
    line.tokens.push_back(t);
  }
  return true;
}

// The item must end within window_read bytes of the start of its window_bytes-sized window and
// inside the 20-bit space, and must not touch a used byte; texts_ and used_ grow together, with
// zero-filled gaps.
bool Assembler::put_constant_at(uint32_t address, const std::vector<uint8_t>& image, int line) {
  uint32_t offset = address % window_bytes;
  if (offset + image.size() > window_read)
    return fail(line, "constant at " + std::to_string(address) + " does not end inside its window");
  if (address + image.size() > max_address + 1)
    return fail(line, "constant beyond the 20-bit text space");
  if (texts_.size() < address + image.size()) {
    texts_.resize(address + image.size(), 0);
    used_.resize(address + image.size(), false);
  }
  for (size_t k = 0; k < image.size(); ++k) {
    if (used_[address + k])
      return fail(line, "constants overlap at " + std::to_string(address + k));
    texts_[address + k] = image[k];
    used_[address + k] = true;
  }
  return true;
}

// An identical image placed before reuses its address. Otherwise the item goes after both the last
// placed item and the end of texts_; if it would not end within window_read of its window's start,
// it moves to offset 0 of the next window.
bool Assembler::place_constant(const std::vector<uint8_t>& image, int line, uint32_t& address) {
  auto pooled = pooled_.find(image);
  if (pooled != pooled_.end()) {
    address = pooled->second;
    return true;
  }
  uint32_t a = std::max<uint32_t>(next_free_, static_cast<uint32_t>(texts_.size()));
  if (a % window_bytes + image.size() > window_read) a = (a / window_bytes + 1) * window_bytes;
  if (!put_constant_at(a, image, line)) return false;
  next_free_ = a + static_cast<uint32_t>(image.size());
  pooled_[image] = a;
  address = a;
  return true;
}

// A string or an unsigned number literal is encoded and pooled; "@N" is taken as a raw address
// without checking what is stored there; any other word must name a .const from an earlier line,
// since constants_ is filled as directives are read and has no fixup.
bool Assembler::constant_address(const Line& line, const Token& t, uint32_t& address) {
  std::vector<uint8_t> image;
  if (t.kind == Token::string) {
    if (!encode_text_constant(t.text, image))
      return fail(line.number, "a text constant cannot be empty or hold a zero byte (use SHORT)");
    return place_constant(image, line.number, address);
  }
  if (t.kind == Token::number && t.text[0] != '-' && t.text[0] != '+') {
    if (!encode_number_constant(t.text, image))
      return fail(line.number, "bad number constant " + t.text);
    return place_constant(image, line.number, address);
  }
  if (t.kind == Token::word && t.text[0] == '@') {
    char* endp = nullptr;
    unsigned long v = std::strtoul(t.text.c_str() + 1, &endp, 0);
    if (*endp || v > max_address) return fail(line.number, "bad text address " + t.text);
    address = static_cast<uint32_t>(v);
    return true;
  }
  if (t.kind == Token::word) {
    auto c = constants_.find(t.text);
    if (c == constants_.end()) return fail(line.number, "unknown constant " + t.text);
    address = c->second;
    return true;
  }
  return fail(line.number, "PUSH takes a text, an unsigned number, a constant name or @address");
}

// A missing operand is 0. Numbers and characters must be whole and fit 16 bits signed or unsigned,
// so -1 is stored as 0xFFFF. A word becomes a fixup for count(), the index of the instruction the
// caller emits next, which is why this runs before emit.
bool Assembler::operand_of(const Line& line, size_t at, OperandKind kind, uint16_t& operand) {
  if (at >= line.tokens.size()) {
    operand = 0;
    return true;
  }
  const Token& t = line.tokens[at];
  if (at + 1 < line.tokens.size()) return fail(line.number, "too many operands");
  if (t.kind == Token::number || t.kind == Token::chr) {
    if (t.kind == Token::number && t.text.find('.') != std::string::npos)
      return fail(line.number, "an operand is a whole number");
    if (t.value < -32768 || t.value > 65535) return fail(line.number, "operand out of 16 bits");
    operand = static_cast<uint16_t>(t.value);
    return true;
  }
  if (t.kind == Token::word) {
    fixups_.push_back({count(), t.text,
                       kind == OperandKind::relative ? Fixup::relative : Fixup::absolute,
                       line.number});
    operand = 0;
    return true;
  }
  return fail(line.number, "bad operand");
}

// .T. and .F. (any case) give fixed values; a text of up to two characters is packed with the
// first in the high byte, so "AB" gives 0x4142 and "A" gives 0x41. Zero bytes, and a single
// character with its top bit set, are refused.
bool encode_short(const Token& t, uint16_t& operand) {
  if (t.kind == Token::word) {
    std::string w = t.text;
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w == ".T.") return operand = 0x180, true;
    if (w == ".F.") return operand = 0x080, true;
    return false;
  }
  if (t.kind == Token::string || t.kind == Token::chr) {
    const std::string& s = t.text;
    if (s.size() > 2) return false;
    for (char c : s)
      if (c == 0 || (static_cast<unsigned char>(c) & 0x80 && s.size() == 1)) return false;
    if (s.empty()) return operand = 0, true;
    if (s.size() == 1) return operand = static_cast<uint8_t>(s[0]), true;
    operand = static_cast<uint16_t>((static_cast<uint8_t>(s[0]) << 8) | static_cast<uint8_t>(s[1]));
    return true;
  }
  return false;
}

bool Assembler::directive(const Line& line) {
  const std::vector<Token>& t = line.tokens;
  std::string d = t[0].text;
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // .at N pads with no-operations until the next instruction has index N, and .pad N adds N; at
  // count 5, ".at 8" and ".pad 3" both emit three.
  if (d == ".at" || d == ".pad") {
    if (t.size() != 2 || t[1].kind != Token::number || t[1].value < 0)
      return fail(line.number, d + " takes a count");
    size_t target =
        d == ".at" ? static_cast<size_t>(t[1].value) : count() + static_cast<size_t>(t[1].value);
    if (target < count()) return fail(line.number, ".at lies behind the current instruction");
    if (target > (1u << 20)) return fail(line.number, "program too long");
    while (count() < target) emit(4, 0);  // no-operation
    return true;
  }
  if (d == ".const") {  // .const NAME ADDRESS VALUE
    if (t.size() != 4 || t[1].kind != Token::word || t[2].kind != Token::number)
      return fail(line.number, ".const takes a name, an address and a value");
    // A quoted value is a text, any other must be an unsigned decimal; the item is not pooled, and
    // its name serves only PUSH lines after this one.
    std::vector<uint8_t> image;
    bool ok = t[3].kind == Token::string ? encode_text_constant(t[3].text, image)
                                         : encode_number_constant(t[3].text, image);
    if (!ok) return fail(line.number, "bad constant value");
    if (t[2].value < 0 || t[2].value > max_address) return fail(line.number, "bad text address");
    if (!put_constant_at(static_cast<uint32_t>(t[2].value), image, line.number)) return false;
    constants_[t[1].text] = static_cast<uint32_t>(t[2].value);
    return true;
  }
  if (d == ".bytes") {  // .bytes ADDRESS hexbytes
    if (t.size() < 3 || t[1].kind != Token::number)
      return fail(line.number, ".bytes takes an address and hex bytes");
    std::vector<uint8_t> bytes;
    for (size_t k = 2; k < t.size(); ++k) {
      const std::string& h = t[k].text;
      if (h.size() % 2) return fail(line.number, "hex bytes come in pairs");
      for (size_t p = 0; p < h.size(); p += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(h[p])) ||
            !std::isxdigit(static_cast<unsigned char>(h[p + 1])))
          return fail(line.number, "bad hex byte " + h.substr(p, 2));
        bytes.push_back(static_cast<uint8_t>(std::stoi(h.substr(p, 2), nullptr, 16)));
      }
    }
    // No window or overlap check here; marking the bytes used keeps later constants from being
    // placed over them.
    uint32_t a = static_cast<uint32_t>(t[1].value);
    if (a + bytes.size() > max_address + 1) return fail(line.number, "bytes beyond the text space");
    if (texts_.size() < a + bytes.size()) {
      texts_.resize(a + bytes.size(), 0);
      used_.resize(a + bytes.size(), false);
    }
    for (size_t k = 0; k < bytes.size(); ++k) {
      texts_[a + k] = bytes[k];
      used_[a + k] = true;
    }
    return true;
  }
  return fail(line.number, "unknown directive " + t[0].text);
}

// PUSH, CALL and FORMAT use the address form: the opcode byte is 0x80 plus a form in its low three
// bits (0 CALL, 1 PUSH, 2 FORMAT) and address bits 16 to 19 in bits 3 to 6.
bool Assembler::instruction(const Line& line) {
  const std::vector<Token>& t = line.tokens;
  std::string m = t[0].text;
  for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (m == "PUSH") {
    if (t.size() != 2) return fail(line.number, "PUSH takes one constant");
    uint32_t address;
    if (!constant_address(line, t[1], address)) return false;
    // Address 0x23456 gives opcode 0x81 | (2 << 3) = 0x91 and operand 0x3456.
    emit(static_cast<uint8_t>(0x81 | ((address >> 16) << 3)),
         static_cast<uint16_t>(address & 0xFFFF));
    return true;
  }
  if (m == "CALL" || m == "FORMAT") {
    if (t.size() != 2) return fail(line.number, m + " takes one target");
    uint8_t form = m == "CALL" ? 0 : 2;
    if (t[1].kind == Token::number) {
      if (t[1].value < 0 || t[1].value > max_address)
        return fail(line.number, "target out of 20 bits");
      uint32_t v = static_cast<uint32_t>(t[1].value);
      emit(static_cast<uint8_t>(0x80 | form | ((v >> 16) << 3)), static_cast<uint16_t>(v & 0xFFFF));
      return true;
    }
    // The high address bits stay zero until resolve fills them from the label's index.
    fixups_.push_back({count(), t[1].text, Fixup::absolute, line.number});
    emit(static_cast<uint8_t>(0x80 | form), 0);
    return true;
  }
  if (m == "RAW" || m == "OP") {  // any byte and operand
    if (t.size() < 2 || t.size() > 3 || t[1].kind != Token::number || t[1].value < 0 ||
        t[1].value > 255)
      return fail(line.number, m + " takes an opcode byte and an optional operand");
    uint16_t operand = 0;
    if (!operand_of(line, 2, OperandKind::value, operand)) return false;
    emit(static_cast<uint8_t>(t[1].value), operand);
    return true;
  }
  int op = opcode_by_mnemonic(m.c_str());
  if (op < 0) return fail(line.number, "unknown mnemonic " + t[0].text);
  uint16_t operand = 0;
  // Opcode 126 with a non-number operand takes SHORT's literal form; with a number it reads an
  // ordinary operand.
  if (op == 126 && t.size() == 2 && t[1].kind != Token::number) {
    if (!encode_short(t[1], operand))
      return fail(line.number, "SHORT takes .T., .F. or a text of 0 to 2 characters");
    emit(126, operand);
    return true;
  }
  if (!operand_of(line, 1, opcode_table[op].kind, operand)) return false;
  emit(static_cast<uint8_t>(op), operand);
  return true;
}

bool Assembler::statement(const Line& line) {
  if (line.tokens.empty()) return true;
  if (line.tokens[0].text[0] == '.' && line.tokens[0].kind == Token::word) return directive(line);
  return instruction(line);
}

// A relative operand is the signed distance from the patched instruction to the label: label 10
// from instruction 14 gives -4, stored as 0xFC 0xFF. In an address-form byte (0x80 and up), mask
// 0x87 keeps the top bit and form while bits 3 to 6 take the index's bits 16 to 19; elsewhere the
// index must fit 16 bits.
bool Assembler::resolve() {
  for (const Fixup& f : fixups_) {
    auto l = labels_.find(f.label);
    if (l == labels_.end()) return fail(f.line, "unknown label " + f.label);
    uint8_t* ins = &code_[f.instruction * 3];
    if (f.kind == Fixup::relative) {
      int64_t distance = static_cast<int64_t>(l->second) - static_cast<int64_t>(f.instruction);
      if (distance < -32768 || distance > 32767) return fail(f.line, "jump too far");
      ins[1] = static_cast<uint8_t>(distance & 0xFF);
      ins[2] = static_cast<uint8_t>((distance >> 8) & 0xFF);
    } else {
      uint32_t v = static_cast<uint32_t>(l->second);
      if (ins[0] >= 0x80) {
        if (v > max_address) return fail(f.line, "target out of 20 bits");
        ins[0] = static_cast<uint8_t>((ins[0] & 0x87) | ((v >> 16) << 3));
      } else if (v > 0xFFFF) {
        return fail(f.line, "label value out of 16 bits");
      }
      ins[1] = static_cast<uint8_t>(v & 0xFF);
      ins[2] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  }
  return true;
}

// A last line without a newline is still read, and a trailing newline only adds one empty line.
bool Assembler::run(const std::string& source, ProgramImage& out, std::string& error) {
  size_t start = 0;
  int number = 0;
  bool ok = true;
  while (ok && start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string text = source.substr(start, end - start);
    start = end + 1;
    ++number;
    Line line;
    if (!tokenize(text, number, line)) {
      ok = false;
      break;
    }
    // Leading labels: "name:".
    while (!line.tokens.empty() && line.tokens[0].kind == Token::word &&
           line.tokens[0].text.size() > 1 && line.tokens[0].text.back() == ':') {
      std::string name = line.tokens[0].text.substr(0, line.tokens[0].text.size() - 1);
      // A label-only line binds to whatever instruction is emitted next, possibly several lines
      // on.
      if (!labels_.emplace(name, count()).second) {
        ok = fail(number, "label " + name + " defined twice");
        break;
      }
      line.tokens.erase(line.tokens.begin());
    }
    if (ok) ok = statement(line);
    if (end == source.size()) break;
  }
  if (ok) ok = resolve();
  if (!ok) {
    error = error_;
    return false;
  }
  out.code = code_;
  out.texts = texts_;
  if (out.texts.empty()) out.texts.push_back(0);
  return true;
}

}  // namespace

// The first character is written with its top bit set to mark the start, then the rest and a zero:
// "Hi" gives 0xC8, 'i', 0. A first character that already has the top bit follows a 0xFF byte.
// Empty texts and zero bytes are refused because zero ends the item.
bool encode_text_constant(const std::string& text, std::vector<uint8_t>& image) {
  image.clear();
  if (text.empty()) return false;
  for (char c : text)
    if (c == 0) return false;
  uint8_t first = static_cast<uint8_t>(text[0]);
  if (first & 0x80) {
    image.push_back(0xFF);
    image.push_back(first);
  } else {
    image.push_back(first | 0x80);
  }
  for (size_t i = 1; i < text.size(); ++i) image.push_back(static_cast<uint8_t>(text[i]));
  image.push_back(0);
  return true;
}

// Layout: 0x40 plus the fraction digit count, 0x80 plus the whole digit count plus 0x40 for a zero
// value, the digit characters, then 0. Leading whole zeros are dropped: "012.50" gives 0x42, 0x82,
// '1', '2', '5', '0', 0, and "0.00" gives 0x42, 0xC0, '0', '0', 0. Signs fail the digit check.
bool encode_number_constant(const std::string& literal, std::vector<uint8_t>& image) {
  image.clear();
  size_t dot = literal.find('.');
  std::string whole = literal.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : literal.substr(dot + 1);
  if (whole.empty() && frac.empty()) return false;
  for (char c : whole + frac)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "" : whole.substr(nz);
  // Counts above 63 would spill into the 0x40 bits of the header bytes.
  if (whole.size() > 63 || frac.size() > 63) return false;
  bool zero = whole.empty() && frac.find_first_not_of('0') == std::string::npos;
  image.push_back(static_cast<uint8_t>(0x40 + frac.size()));
  image.push_back(static_cast<uint8_t>(0x80 | (zero ? 0x40 : 0) | whole.size()));
  for (char c : whole + frac) image.push_back(static_cast<uint8_t>(c));
  image.push_back(0);
  return true;
}

// A fresh Assembler per call, so labels, constants and pools never carry over between sources.
bool assemble(const std::string& source, ProgramImage& out, std::string& error) {
  Assembler a;
  return a.run(source, out, error);
}
