// REPORT FORM: the form file read where the program is compiled, its layout
// pushed for the report instructions, and the record loop that prints.
//
//         REPORTOPEN flags        1 TO PRINT, 2 PLAIN
//         margin, lines per page, page width, page heading,
//         [subtotal heading,] per column: width, header, header lines,
//         totalled; the most header lines of any column
//         REPORTHEAD options + 128 x columns
//         record loop (default ALL) of: [group expression], the columns'
//         expressions, REPORTREC
//         REPORTEND
//
// docs/compiler.md describes the form file (NAME.FRM) line by line.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "codegen.h"
#include "expr.h"
#include "screen/report.h"
#include "source.h"
#include "values/operator_codes.h"

namespace {

inline const std::vector<std::string> form_extensions = {".FRM"};

// The form's defaults where its first line leaves a page option out.
constexpr int default_margin = 8;
constexpr int default_page_lines = 57;
constexpr int default_page_width = 80;
constexpr int max_page_option = 255;
constexpr int max_column_width = 255;

struct FormColumn {
  int width = 0;
  std::string contents;
  size_t line = 0;
  std::string header;
  int header_lines = 0;
  bool totalled = false;
};

struct Form {
  int margin = default_margin, page_lines = default_page_lines, page_width = default_page_width;
  std::string heading;
  bool double_spacing = false, totals = false, subtotals = false, summary = false, eject = false;
  std::string group;
  size_t group_line = 0;
  std::string subtotal_heading;
  std::vector<FormColumn> columns;
};

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The form's lines in turn; a fault names the form file and the line.
struct FormReader {
  const SourceFile& file;
  size_t next = 0;  // index of the next line
  size_t count;     // lines without the blank ones at the end

  explicit FormReader(const SourceFile& f) : file(f), count(f.lines.size()) {
    while (count > 0 && trimmed(file.lines[count - 1]).empty()) --count;
  }
  [[noreturn]] void fault(size_t line, const std::string& message) const {
    throw CompileError{std::string::npos,
                       "form file " + file.name + " line " + std::to_string(line) + ": " + message};
  }
  bool more() const { return next < count; }
  const std::string& line(const char* what) {
    if (!more()) fault(next + 1, std::string(what) + " expected, the file ends");
    return file.lines[next++];
  }
  bool yes_no(const char* what) {
    std::string s = trimmed(line(what));
    char c = s.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))) : 0;
    if (c != 'Y' && c != 'N') fault(next, std::string(what) + ": Y or N expected");
    return c == 'Y';
  }
};

// A whole number of up to three digits at S[p]; -1 when there is none.
int small_number(const std::string& s, size_t& p) {
  size_t start = p;
  int n = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - start < 4)
    n = n * 10 + (s[p++] - '0');
  return p == start || p - start > 3 ? -1 : n;
}

// "M=8,L=57,W=80": any of them, in any order, separated by commas or blanks.
void page_options(FormReader& r, Form& f) {
  const std::string& s = r.line("the page options");
  bool seen[3] = {false, false, false};
  size_t p = 0;
  for (;;) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == ',')) ++p;
    if (p >= s.size()) return;
    const char* letters = "MLW";
    const char* which = std::strchr(letters, std::toupper(static_cast<unsigned char>(s[p])));
    if (!which || !*which || p + 1 >= s.size() || s[p + 1] != '=')
      r.fault(r.next, "page options are M=margin, L=lines per page, W=page width");
    int k = static_cast<int>(which - letters);
    if (seen[k]) r.fault(r.next, std::string(1, *which) + "= given twice");
    seen[k] = true;
    p += 2;
    int n = small_number(s, p);
    if (n < 0 || n > max_page_option)
      r.fault(r.next, std::string(1, *which) + "= needs a whole number from 0 to 255");
    (k == 0 ? f.margin : k == 1 ? f.page_lines : f.page_width) = n;
  }
}

// "width,contents", then the header (";" between its lines), then Y or N.
FormColumn column(FormReader& r) {
  FormColumn c;
  const std::string& s = r.line("a column");
  c.line = r.next;
  size_t p = s.find_first_not_of(" \t");
  if (p == std::string::npos) p = s.size();
  c.width = small_number(s, p);
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  if (c.width < 1 || c.width > max_column_width || p >= s.size() || s[p] != ',')
    r.fault(r.next, "a column is width,contents with a width from 1 to 255");
  c.contents = s.substr(p + 1);
  if (trimmed(c.contents).empty()) r.fault(r.next, "the column's contents are missing");
  // The header as the run-time prints it: each line cut or filled with
  // blanks to the column's width.
  std::string header = r.line("the column header");
  if (!trimmed(header).empty()) {
    size_t from = 0;
    for (;;) {
      size_t semi = header.find(';', from);
      std::string part = header.substr(from, semi == std::string::npos ? semi : semi - from);
      part.resize(static_cast<size_t>(c.width), ' ');
      c.header += part;
      ++c.header_lines;
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
  }
  c.totalled = r.yes_no("the column's total");
  return c;
}

Form read_form(const SourceFile& file) {
  FormReader r(file);
  Form f;
  page_options(r, f);
  if (r.yes_no("the page heading question")) f.heading = r.line("the page heading");
  f.double_spacing = r.yes_no("double spacing");
  f.totals = r.yes_no("the totals question");
  f.subtotals = r.yes_no("the subtotals question");
  if (f.subtotals) {
    f.group = r.line("the subtotal group expression");
    f.group_line = r.next;
    if (trimmed(f.group).empty()) r.fault(r.next, "the subtotal group expression is missing");
    f.summary = r.yes_no("the summary question");
    f.eject = r.yes_no("the eject question");
    f.subtotal_heading = r.line("the subtotal heading");
  }
  while (r.more()) f.columns.push_back(column(r));
  if (f.columns.empty()) r.fault(r.next + 1, "a report needs at least one column");
  if (f.columns.size() > static_cast<size_t>(report_columns))
    r.fault(f.columns[report_columns].line, "a report has at most 24 columns");
  return f;
}

}  // namespace

// An expression of the form file, the whole of its line.
void Generator::form_expression(const SourceFile& file, size_t line, const std::string& text) {
  size_t p = 0;
  ExprResult r = compile_expression(text, p, em);
  while (r.ok && p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (!r.ok || p < text.size())
    throw CompileError{std::string::npos, "form file " + file.name + " line " +
                                              std::to_string(line) +
                                              ": expression does not compile: " +
                                              (r.ok ? "unexpected " + text.substr(p) : r.message)};
}

// REPORT FORM name [scope] [FOR c] [WHILE c] [TO PRINT] [PLAIN]
void Generator::report_command(const Node& n, Args& a) {
  if (!a.word("FORM")) fail(a.p, "REPORT without FORM needs the interactive system");
  a.skip();
  size_t at = a.p;
  size_t q = at;
  while (q < a.t.size() && a.t[q] != ' ' && a.t[q] != '\t') ++q;
  std::string name = a.t.substr(at, q - at);
  if (name.empty()) fail(at, "form file name expected");
  if (has_macro(a.t, at, q)) fail(at, "the form file must be named: it is read when compiling");
  a.p = q;
  int flags = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("PLAIN")) {
      flags |= report_plain;
      return true;
    }
    if (!b.word("TO")) return false;
    expect_word(b, "PRINT");
    flags |= report_to_print;
    return true;
  });
  std::string path = files->find(name, form_extensions);
  SourceFile file;
  if (path.empty() || !files->load(path, file)) {
    std::string message = "form file " + name + " not found";
    if (!options.keep_going) fail(at, message);
    report(n, at, message, true);
    runtime_failure(file_name + " line " + std::to_string(n.line) + ": " + message);
    return;
  }
  Form f = read_form(file);
  em.op(opcode_REPORTOPEN, flags);
  em.number(std::to_string(f.margin));
  em.number(std::to_string(f.page_lines));
  em.number(std::to_string(f.page_width));
  em.text(f.heading);
  if (f.subtotals) em.text(f.subtotal_heading);
  int header_lines = 0;
  for (const FormColumn& c : f.columns) {
    em.number(std::to_string(c.width));
    em.text(c.header);
    em.number(std::to_string(c.header_lines));
    em.op(opcode_SHORT, c.totalled ? short_true : short_false);
    header_lines = std::max(header_lines, c.header_lines);
  }
  em.number(std::to_string(header_lines));
  int layout = (f.double_spacing ? opt_double_spacing : 0) | (f.totals ? opt_totals : 0) |
               (f.subtotals ? opt_subtotals : 0) | (f.summary ? opt_summary : 0) |
               (f.eject ? opt_eject_groups : 0);
  em.op(opcode_REPORTHEAD, layout | static_cast<int>(f.columns.size()) << report_column_shift);
  record_loop(s, Scope::all, [&](const std::string&) {
    if (f.subtotals) form_expression(file, f.group_line, f.group);
    for (const FormColumn& c : f.columns) form_expression(file, c.line, c.contents);
    em.op(opcode_REPORTREC, 0);
  });
  em.op(opcode_REPORTEND, 0);
}
