#include "pseudo_compiled.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace pseudo_compiled {

namespace {

constexpr int indent_width = 3;

// How the command word of a line shapes the blocks around it: the levels it
// stands out from the commands before it, and the levels the commands after
// it go in.
struct BlockWord {
  const char* word;
  const char* second;  // the word after it, or null
  int out_before;
  int in_after;
};

// Two-word entries first: DO WHILE and DO CASE before DO alone (not here).
constexpr BlockWord block_words[] = {
    {"DO", "WHILE", 0, 1},   {"DO", "CASE", 0, 2},         {"IF", nullptr, 0, 1},
    {"ELSE", nullptr, 1, 1}, {"ENDIF", nullptr, 1, 0},     {"ENDDO", nullptr, 1, 0},
    {"CASE", nullptr, 1, 1}, {"OTHERWISE", nullptr, 1, 1}, {"ENDCASE", nullptr, 2, 0},
};

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The word of letters at P in upper case; P is left after it and the
// blanks that follow.
std::string next_word(const std::string& s, size_t& p) {
  std::string word;
  while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[p++])));
  while (p < s.size() && blank(s[p])) ++p;
  return word;
}

// The language reads a command word written in full or, with four letters
// or more, by its first four letters. The parser applies the same rule to
// every command; this module needs it only for the block words and TEXT,
// and keeps its own copy so that it depends on nothing of the compiler.
bool word_is(const std::string& word, const char* command) {
  if (word.size() < 4) return word == command;
  return std::strlen(command) >= 4 && word.compare(0, 4, command, 4) == 0;
}

// The first word of a line of source, P left after it.
std::string first_word(const std::string& line, size_t& p) {
  p = 0;
  while (p < line.size() && blank(line[p])) ++p;
  return next_word(line, p);
}

bool starts_with_word(const std::string& line, const char* command) {
  size_t p;
  return word_is(first_word(line, p), command);
}

const BlockWord* block_word(const std::string& line) {
  size_t p;
  std::string word = first_word(line, p);
  std::string second = next_word(line, p);
  for (const BlockWord& b : block_words)
    if (word_is(word, b.word) && (!b.second || word_is(second, b.second))) return &b;
  return nullptr;
}

bool continues(const std::string& line) {
  size_t last = line.find_last_not_of(" \t");
  return last != std::string::npos && line[last] == ';';
}

std::string hex_byte(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// A byte of the rest of an encoded line. Line ends and the end mark cannot
// be part of a line: such a byte means the file is damaged.
bool rest_byte(unsigned char b, std::string& text, std::string& fault) {
  unsigned char c = b > 127 ? static_cast<unsigned char>(255 - b) : b;
  if (c == '\r' || c == '\n' || c == 0x1A) {
    fault = "byte " + hex_byte(b) + " of a pseudo-compiled line stands for " +
            (c == 0x1A ? "the end mark" : "a line end");
    return false;
  }
  text += static_cast<char>(c);
  return true;
}

}  // namespace

bool is_encoded(const std::string& line) {
  return !line.empty() && static_cast<unsigned char>(line[0]) >= first_word_byte;
}

bool decode_line(const std::string& line, std::string& text, std::string& fault) {
  unsigned char first = static_cast<unsigned char>(line.at(0));
  int index = first - first_word_byte;
  if (index < 0 || index >= command_word_count) {
    fault =
        "byte " + hex_byte(first) + " at the start of a pseudo-compiled line is not a command word";
    return false;
  }
  std::string rest;
  for (size_t i = 1; i < line.size(); ++i)
    if (!rest_byte(static_cast<unsigned char>(line[i]), rest, fault)) return false;
  text = command_words[index];
  if (rest.empty()) return true;
  // "??" was encoded as the word "?" and a rest starting with "?".
  if (!(text == "?" && rest[0] == '?')) text += ' ';
  text += rest;
  return true;
}

std::vector<Fault> decode_lines(std::vector<std::string>& lines) {
  std::vector<Fault> faults;
  bool in_text = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (in_text) {
      in_text = !starts_with_word(line, "ENDTEXT");
      continue;
    }
    if (is_encoded(line)) {
      std::string text, fault;
      if (!decode_line(line, text, fault)) faults.push_back({static_cast<int>(i) + 1, fault});
      line = text;
    }
    in_text = starts_with_word(line, "TEXT");
  }
  return faults;
}

std::string readable_source(std::vector<std::string> lines, std::vector<Fault>& faults) {
  faults = decode_lines(lines);
  std::string out;
  int level = 0;
  bool in_text = false, continued = false;
  for (const std::string& line : lines) {
    size_t start = line.find_first_not_of(" \t");
    if (in_text && !starts_with_word(line, "ENDTEXT")) {
      out += line;  // printed as written
    } else if (continued) {
      out += line;  // leading blanks may be inside a quoted text
      continued = continues(line);
    } else if (start != std::string::npos) {
      const BlockWord* b = block_word(line);
      if (b) level = std::max(0, level - b->out_before);
      out += std::string(static_cast<size_t>(level * indent_width), ' ') + line.substr(start);
      if (b) level += b->in_after;
      in_text = !in_text && starts_with_word(line, "TEXT");
      continued = !in_text && continues(line);
    }
    out += '\n';
  }
  return out;
}

}  // namespace pseudo_compiled
