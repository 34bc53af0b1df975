// Lines to the syntax tree: continuation lines are joined, comments dropped,
// and IF, DO WHILE, DO CASE and TEXT gather the lines up to their end.
#include <cctype>
#include <cstring>

#include "syntax.h"

namespace {

const char* const command_names[] = {
#define MOVAC_NAME(name) #name,
    MOVAC_COMMANDS(MOVAC_NAME)
#undef MOVAC_NAME
};
constexpr int command_count = sizeof(command_names) / sizeof(command_names[0]);

bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// A command word names a command when it is written in full or, with four
// letters or more, when its first four letters are the command's.
bool word_matches(const std::string& word, const char* command) {
  size_t n = std::strlen(command);
  if (word.size() < 4) return word == command;
  return n >= 4 && word.compare(0, 4, command, 4) == 0;
}

struct Parser {
  const SourceFile& file;
  std::vector<Diagnostic>& diagnostics;
  size_t next = 0;  // next physical line

  struct Logical {
    int line = 0;
    std::string text;
    Cmd cmd = Cmd::UNKNOWN;
    size_t args = 0;
    std::vector<LinePiece> pieces;
  };

  // A structural fault, placed at the command word of LINE.
  void error(int line, const std::string& message) {
    Diagnostic d{file.name, line, message, false, 0, {}};
    if (line >= 1 && static_cast<size_t>(line) <= file.lines.size()) {
      d.source_line = file.lines[static_cast<size_t>(line) - 1];
      size_t first = d.source_line.find_first_not_of(" \t");
      d.column = first == std::string::npos ? 0 : static_cast<int>(first) + 1;
    }
    diagnostics.push_back(std::move(d));
  }

  // The next logical line: a line whose last non-blank character is ";" is
  // continued by the next one. Blank lines and comments are passed over.
  bool read(Logical& out) {
    while (next < file.lines.size()) {
      out.line = static_cast<int>(next) + 1;
      out.text = file.lines[next++];
      out.pieces.assign(1, LinePiece{0, out.line});
      out.cmd = classify(out.text, out.args);
      if (out.cmd == Cmd::COMMENT) continue;
      size_t first = out.text.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      for (;;) {
        size_t last = out.text.find_last_not_of(" \t");
        if (last == std::string::npos || out.text[last] != ';' || next >= file.lines.size()) break;
        out.text.resize(last);
        out.pieces.push_back({out.text.size(), static_cast<int>(next) + 1});
        out.text += file.lines[next++];
      }
      out.cmd = classify(out.text, out.args);
      return true;
    }
    return false;
  }

  // Reads a TEXT block's raw lines up to ENDTEXT.
  void text_block(Node& node) {
    while (next < file.lines.size()) {
      const std::string& raw = file.lines[next++];
      size_t args;
      if (classify(raw, args) == Cmd::ENDTEXT) {
        node.end_line = static_cast<int>(next);
        node.end_text = raw;
        return;
      }
      node.lines.push_back(raw);
    }
    error(node.line, "TEXT without ENDTEXT");
  }

  bool is_end(Cmd c) {
    return c == Cmd::ELSE || c == Cmd::ENDIF || c == Cmd::ENDDO || c == Cmd::CASE ||
           c == Cmd::OTHERWISE || c == Cmd::ENDCASE;
  }

  // DO WHILE / DO CASE / DO file.
  Cmd do_kind(const Logical& l, size_t& after) {
    size_t p = l.args;
    while (p < l.text.size() && blank(l.text[p])) ++p;
    size_t q = p;
    while (q < l.text.size() && is_letter(l.text[q])) ++q;
    std::string word;
    for (size_t i = p; i < q; ++i)
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(l.text[i])));
    bool ends_word = q >= l.text.size() || !(std::isalnum(static_cast<unsigned char>(l.text[q])) ||
                                             l.text[q] == ':' || l.text[q] == '.');
    after = q;
    if (word.size() >= 4 && word_matches(word, "WHILE") && (ends_word || l.text[q] == '.'))
      return Cmd::LOOP;  // marks a DO WHILE
    if (word_matches(word, "CASE") && ends_word && q - p >= 4) return Cmd::CASE;
    return Cmd::DO;
  }

  Node leaf(const Logical& l) {
    Node n;
    n.kind = Node::command;
    n.line = l.line;
    n.text = l.text;
    n.cmd = l.cmd;
    n.args = l.args;
    n.pieces = l.pieces;
    return n;
  }

  // Parses nodes until a block end or the end of the file; the end line is
  // left in PENDING (cmd UNKNOWN when the file ended).
  std::vector<Node> block(Logical& pending, bool& ended) {
    std::vector<Node> out;
    Logical l;
    for (;;) {
      if (!read(l)) {
        ended = false;
        return out;
      }
      if (is_end(l.cmd)) {
        pending = l;
        ended = true;
        return out;
      }
      if (l.cmd == Cmd::ENDTEXT) {
        error(l.line, "ENDTEXT without TEXT");
        continue;
      }
      if (l.cmd == Cmd::TEXT) {
        Node n = leaf(l);
        n.kind = Node::text_block;
        text_block(n);
        out.push_back(std::move(n));
        continue;
      }
      if (l.cmd == Cmd::IF) {
        out.push_back(if_block(l));
        continue;
      }
      if (l.cmd == Cmd::DO) {
        size_t after;
        Cmd k = do_kind(l, after);
        if (k == Cmd::LOOP) {
          Node n = leaf(l);
          n.kind = Node::while_block;
          n.args = after;
          out.push_back(while_block(n));
          continue;
        }
        if (k == Cmd::CASE) {
          Node n = leaf(l);
          n.kind = Node::case_block;
          n.args = after;
          out.push_back(case_block(n));
          continue;
        }
      }
      out.push_back(leaf(l));
    }
  }

  // Reports a block left open at its own line and at the line that ended it.
  void unbalanced(const Node& opening, const char* what, const char* end, const Logical* by) {
    error(opening.line, std::string(what) + " without " + end);
    if (by)
      error(by->line, std::string(command_name(by->cmd)) + " where " + end + " of the " + what +
                          " at line " + std::to_string(opening.line) + " was expected");
    else
      error(static_cast<int>(file.lines.size()), std::string("end of file inside the ") + what +
                                                     " at line " + std::to_string(opening.line));
  }

  // A block end read by an inner construct that does not own it is handed
  // back to the construct around it.
  std::vector<Node> inner_block(Logical& end, bool& ended) { return block(end, ended); }

  Node if_block(const Logical& l) {
    Node n = leaf(l);
    n.kind = Node::if_block;
    Logical end;
    bool ended;
    n.body = inner_block(end, ended);
    if (ended && end.cmd == Cmd::ELSE) {
      n.has_other = true;
      n.other = inner_block(end, ended);
    }
    if (ended && end.cmd == Cmd::ENDIF) {
      n.end_line = end.line;
      n.end_text = end.text;
      return n;
    }
    unbalanced(n, "IF", "ENDIF", ended ? &end : nullptr);
    if (ended) push_back(end);
    return n;
  }

  Node while_block(Node n) {
    Logical end;
    bool ended;
    n.body = inner_block(end, ended);
    if (ended && end.cmd == Cmd::ENDDO) {
      n.end_line = end.line;
      n.end_text = end.text;
      return n;
    }
    unbalanced(n, "DO WHILE", "ENDDO", ended ? &end : nullptr);
    if (ended) push_back(end);
    return n;
  }

  Node case_block(Node n) {
    Logical end;
    bool ended;
    // Commands between DO CASE and the first CASE are never executed.
    inner_block(end, ended);
    while (ended && end.cmd == Cmd::CASE) {
      Node arm = leaf(end);
      arm.body = inner_block(end, ended);
      n.arms.push_back(std::move(arm));
    }
    if (ended && end.cmd == Cmd::OTHERWISE) {
      n.has_other = true;
      n.other = inner_block(end, ended);
    }
    if (ended && end.cmd == Cmd::ENDCASE) {
      n.end_line = end.line;
      n.end_text = end.text;
      return n;
    }
    unbalanced(n, "DO CASE", "ENDCASE", ended ? &end : nullptr);
    if (ended) push_back(end);
    return n;
  }

  // Puts a logical line back so that the next read returns it again.
  void push_back(const Logical& l) {
    // Rewind to the physical line; continuation lines are read again.
    next = static_cast<size_t>(l.line) - 1;
  }

  std::vector<Node> file_body() {
    std::vector<Node> out;
    for (;;) {
      Logical end;
      bool ended;
      std::vector<Node> part = block(end, ended);
      for (Node& n : part) out.push_back(std::move(n));
      if (!ended) return out;
      const char* owner = end.cmd == Cmd::ENDDO                           ? "DO WHILE"
                          : end.cmd == Cmd::ENDIF || end.cmd == Cmd::ELSE ? "IF"
                                                                          : "DO CASE";
      error(end.line, std::string(command_name(end.cmd)) + " without " + owner);
    }
  }
};

}  // namespace

const char* command_name(Cmd c) {
  int i = static_cast<int>(c);
  if (i < command_count) return command_names[i];
  switch (c) {
    case Cmd::QUESTION:
      return "?";
    case Cmd::DOUBLE_QUESTION:
      return "??";
    case Cmd::AT:
      return "@";
    default:
      return "command";
  }
}

Cmd classify(const std::string& text, size_t& args) {
  size_t p = 0;
  while (p < text.size() && blank(text[p])) ++p;
  args = p;
  if (p >= text.size()) return Cmd::COMMENT;
  char c = text[p];
  if (c == '*') return Cmd::COMMENT;
  if (c == '?') {
    bool twice = p + 1 < text.size() && text[p + 1] == '?';
    args = p + (twice ? 2 : 1);
    return twice ? Cmd::DOUBLE_QUESTION : Cmd::QUESTION;
  }
  if (c == '@') {
    args = p + 1;
    return Cmd::AT;
  }
  if (c == '&') return Cmd::MACRO;
  if (!is_letter(c)) return Cmd::UNKNOWN;
  size_t q = p;
  std::string word;
  while (q < text.size() && is_letter(text[q]))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[q++])));
  args = q;
  for (int i = 0; i < command_count; ++i)
    if (word_matches(word, command_names[i])) {
      Cmd cmd = static_cast<Cmd>(i);
      return cmd == Cmd::NOTE ? Cmd::COMMENT : cmd;
    }
  return Cmd::UNKNOWN;
}

SourcePlace Node::place(size_t pos) const {
  if (pos == std::string::npos || pieces.empty()) return {line, 0};
  const LinePiece* at = &pieces.front();
  for (const LinePiece& piece : pieces)
    if (piece.offset <= pos) at = &piece;
  return {at->line, static_cast<int>(pos - at->offset) + 1};
}

std::string diagnostic_text(const Diagnostic& d) {
  std::string out = d.file + ":" + std::to_string(d.line) + ":";
  if (d.column > 0) out += std::to_string(d.column) + ":";
  out += d.warning ? " warning: " : " ";
  out += d.message + "\n";
  if (d.column <= 0) return out;
  out += d.source_line + "\n";
  // Tabs kept, so that the caret lines up however the terminal sets them.
  for (size_t i = 0; i + 1 < static_cast<size_t>(d.column); ++i)
    out += i < d.source_line.size() && d.source_line[i] == '\t' ? '\t' : ' ';
  return out + "^\n";
}

std::vector<Node> parse_file(const SourceFile& file, std::vector<Diagnostic>& diagnostics) {
  // A damaged pseudo-compiled line may have been a block's end: an error
  // even with --keep-going, as unbalanced blocks are.
  for (const pseudo_compiled::Fault& f : file.faults)
    diagnostics.push_back({file.name, f.line, f.message, false, 0, {}});
  Parser p{file, diagnostics};
  return p.file_body();
}
