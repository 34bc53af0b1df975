// The structure of a program: every command file becomes a procedure ending
// in RETURN; the main file's starts at instruction 0, the others follow in
// the order in which they are first reached. IF, DO WHILE, DO CASE and TEXT
// have a function each here; every other command goes through the command
// table (command_table.cpp). docs/compiler.md has each command's code.
#include "codegen.h"

#include <algorithm>
#include <cctype>

#include "compiler.h"
#include "core/run_state.h"
#include "expr.h"

namespace {

char up(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Argument reading.

void Args::skip() {
  while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
}

bool Args::end() {
  skip();
  return p >= t.size();
}

size_t Args::word_end(size_t from) const {
  size_t q = from;
  while (q < t.size() && std::isalpha(static_cast<unsigned char>(t[q]))) ++q;
  return q;
}

bool Args::peek(const char* keyword) {
  skip();
  size_t q = word_end(p);
  size_t len = q - p, klen = std::strlen(keyword);
  if (len == 0) return false;
  if (q < t.size() &&
      (std::isdigit(static_cast<unsigned char>(t[q])) || t[q] == ':' || t[q] == '_'))
    return false;  // part of a longer name
  if (len < klen && !(len >= 4)) return false;
  if (len > klen) return false;
  for (size_t i = 0; i < len; ++i)
    if (up(t[p + i]) != keyword[i]) return false;
  return true;
}

bool Args::word(const char* keyword) {
  if (!peek(keyword)) return false;
  p = word_end(p);
  return true;
}

bool Args::ch(char c) {
  skip();
  if (p < t.size() && t[p] == c) {
    ++p;
    return true;
  }
  return false;
}

std::string Args::rest() {
  skip();
  std::string r = t.substr(p);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.pop_back();
  p = t.size();
  return r;
}

// ---------------------------------------------------------------------------

void Generator::fail(size_t pos, const std::string& message) {
  throw CompileError{pos, message};
}

void Generator::expect_end(Args& a) {
  if (!a.end()) fail(a.p, "unexpected " + a.t.substr(a.p));
}

void Generator::expect_word(Args& a, const char* keyword) {
  if (!a.word(keyword)) fail(a.p, std::string(keyword) + " expected");
}

void Generator::expression(Args& a) {
  a.skip();
  size_t start = a.p;
  ExprResult r = compile_expression(a.t, a.p, em);
  if (!r.ok) fail(r.error_pos, "expression does not compile: " + r.message);
  if (a.p == start) fail(start, "expression expected");
}

Code Generator::expression_code(Args& a) {
  size_t mark = em.mark();
  expression(a);
  return em.take(mark);
}

// A name a command takes (variable, field, file or skeleton): a run of
// characters up to a blank or a comma; &name in it is substituted at run
// time. Returns false when there is none.
bool Generator::name_operand(Args& a, bool file) {
  a.skip();
  size_t start = a.p, q = a.p;
  if (file) {
    while (q < a.t.size() && a.t[q] != ' ' && a.t[q] != '\t' && a.t[q] != ',') ++q;
  } else {
    while (q < a.t.size() && (name_char(a.t[q]) || a.t[q] == '&' || a.t[q] == '.')) {
      if (a.t[q] == '.' && !(q > start && a.t[q - 1] != '.' && has_macro(a.t, start, q))) {
        // A period only ends a macro name; M.X style prefixes are kept.
        if (!(q == start + 1 && std::strchr("MmPpSs", a.t[start]))) break;
      }
      ++q;
    }
  }
  if (q == start) return false;
  a.p = q;
  if (has_macro(a.t, start, q))
    emit_macro_text(a.t, start, q, em);
  else
    em.text(upper(a.t.substr(start, q - start)));
  return true;
}

void Generator::require_name(Args& a, bool file, const char* what) {
  if (!name_operand(a, file)) fail(a.p, std::string(what) + " expected");
}

int Generator::name_list(Args& a, bool file, const char* what) {
  int n = 0;
  do {
    require_name(a, file, what);
    ++n;
  } while (a.ch(','));
  return n;
}

int Generator::expression_list(Args& a) {
  int n = 0;
  do {
    expression(a);
    ++n;
  } while (a.ch(','));
  return n;
}

// The procedure of a command file, queued for compilation at first use.
const std::string* Generator::procedure_for(const std::string& name) {
  std::string path = files->find(name, program_extensions);
  if (path.empty()) return nullptr;
  std::string key = upper(path.substr(path.find_last_of('/') + 1));
  auto found = procedures.find(key);
  if (found != procedures.end()) return &found->second.label;
  Procedure& proc = procedures[key];
  proc.path = path;
  proc.label = "P" + std::to_string(procedures.size());
  queue.push_back(key);
  return &proc.label;
}

// The code reached when a line that did not compile is run (with
// --keep-going): the reason on the console, then the abort of an
// unrecognisable instruction.
void Generator::runtime_failure(const std::string& message) {
  em.op(opcode_SETON, switch_console);
  em.op(opcode_OUTCH, 13);
  em.text(message);
  em.op(opcode_PRINT, 0);
  em.op(opcode_UNUSED1, 0);
}

void Generator::report(const Node& n, size_t pos, const std::string& message, bool warning) {
  SourcePlace at = n.place(pos);
  Diagnostic d{file_name, at.line, message, warning, at.column, {}};
  if (at.column > 0 && at.line >= 1 && static_cast<size_t>(at.line) <= source_file->lines.size())
    d.source_line = source_file->lines[static_cast<size_t>(at.line) - 1];
  else
    d.column = 0;
  out.diagnostics.push_back(std::move(d));
}

// Runs one piece of code generation; a fault in it is reported, and with
// --keep-going its code is replaced by the run-time failure.
template <typename F>
void Generator::guarded(const Node& n, F&& body) {
  size_t mark = em.mark();
  try {
    body();
  } catch (const CompileError& e) {
    report(n, e.pos, e.message, options.keep_going);
    if (!options.keep_going) return;
    em.drop(mark);
    runtime_failure(file_name + " line " + std::to_string(n.line) + " not compiled: " + e.message);
    if (n.kind == Node::if_block || n.kind == Node::while_block) em.op(opcode_SHORT, 0);
  }
}

void Generator::comment(int line, const std::string& text) {
  em.comment(file_name + ":" + std::to_string(line) + ": " + text);
}

void Generator::block(const std::vector<Node>& nodes) {
  for (const Node& n : nodes) node(n);
}

void Generator::node(const Node& n) {
  comment(n.line, n.text);
  switch (n.kind) {
    case Node::if_block:
      return if_statement(n);
    case Node::while_block:
      return while_statement(n);
    case Node::case_block:
      return case_statement(n);
    case Node::text_block:
      return text_statement(n);
    case Node::command:
      guarded(n, [&] { command(n); });
      return;
  }
}

// The condition of IF, DO WHILE and CASE: an expression and nothing after it.
void Generator::condition(const Node& n) {
  guarded(n, [&] {
    Args a{n.text, n.args};
    expression(a);
    expect_end(a);
  });
}

// IF c ... [ELSE ...] ENDIF
void Generator::if_statement(const Node& n) {
  std::string other = em.new_label(), end = em.new_label();
  condition(n);
  em.jump(opcode_JF, other);
  block(n.body);
  if (n.has_other) {
    em.jump(opcode_JMP, end);
    em.place(other);
    block(n.other);
    em.place(end);
  } else {
    em.place(other);
  }
  if (n.end_line) comment(n.end_line, n.end_text);
}

// DO WHILE c ... ENDDO; LOOP and EXIT jump to the innermost one's top and end.
void Generator::while_statement(const Node& n) {
  Loop loop{em.new_label(), em.new_label()};
  em.place(loop.top);
  condition(n);
  em.jump(opcode_JF, loop.end);
  loops.push_back(loop);
  block(n.body);
  loops.pop_back();
  if (n.end_line) comment(n.end_line, n.end_text);
  em.jump(opcode_JMP, loop.top);
  em.place(loop.end);
}

// DO CASE, CASE c ..., OTHERWISE ..., ENDCASE
void Generator::case_statement(const Node& n) {
  std::string end = em.new_label();
  for (const Node& arm : n.arms) {
    comment(arm.line, arm.text);
    std::string next = em.new_label();
    condition(arm);
    em.jump(opcode_JF, next);
    block(arm.body);
    em.jump(opcode_JMP, end);
    em.place(next);
  }
  block(n.other);
  em.place(end);
  if (n.end_line) comment(n.end_line, n.end_text);
}

// TEXT ... ENDTEXT: each line starts on a new line, as the values of ? do.
void Generator::text_statement(const Node& n) {
  for (const std::string& line : n.lines) {
    em.op(opcode_OUTCH, 13);
    for (unsigned char c : line) em.op(opcode_OUTCH, c);
  }
}

void Generator::compile_file(const SourceFile& source) {
  source_file = &source;
  file_name = source.name;
  size_t first = out.diagnostics.size();
  std::vector<Node> tree = parse_file(source, out.diagnostics);
  // Room for the file's code at once: a command line gives a few
  // instructions, and moving the list as it grows is most of its cost.
  em.code.reserve(em.code.size() + 8 * source.lines.size());
  block(tree);
  em.comment(file_name + ": end of file");
  em.op(opcode_RETURN, 0);
  // In line order, whether the parser or the generator found them.
  std::stable_sort(out.diagnostics.begin() + static_cast<long>(first), out.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

CompileOutput compile_program(const std::string& main, ProgramFiles& files,
                              const CompileOptions& options) {
  Generator g;
  g.options = options;
  g.files = &files;
  // MAIN as given, for messages; its directory is the one FILES reads.
  std::string found = files.find(main.substr(main.find_last_of('/') + 1), program_extensions);
  if (found.empty()) {
    g.out.diagnostics.push_back({main, 0, "cannot find the command file", false, 0, {}});
    return g.out;
  }
  SourceFile file;
  if (!files.load(found, file)) {
    g.out.diagnostics.push_back({main, 0, "cannot read the command file", false, 0, {}});
    return g.out;
  }
  g.procedures[upper(file.name)] = {found, "P0"};
  g.em.place("P0");
  g.compile_file(file);
  for (size_t i = 0; i < g.queue.size(); ++i) {
    const Procedure& proc = g.procedures[g.queue[i]];
    SourceFile sub;
    if (!files.load(proc.path, sub)) {
      g.out.diagnostics.push_back({proc.path, 0, "cannot read the command file", false, 0, {}});
      continue;
    }
    g.em.separator();
    g.em.place(proc.label);
    g.compile_file(sub);
  }
  g.out.code = std::move(g.em.code);
  return std::move(g.out);
}
