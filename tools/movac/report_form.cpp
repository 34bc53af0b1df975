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
// The form file (NAME.FRM) is read by core/report_form.h; docs/compiler.md
// describes it line by line.
#include "core/report_form.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codegen.h"
#include "core/report_operands.h"
#include "expr.h"
#include "source.h"
#include "values/operator_codes.h"

namespace {

inline const std::vector<std::string> form_extensions = {".FRM"};

// The form file's bytes, or false when it cannot be read.
bool load_form(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

[[noreturn]] void form_fault(const std::string& name, int line, const std::string& message) {
  throw CompileError{std::string::npos,
                     "form file " + name + " line " + std::to_string(line) + ": " + message};
}

}  // namespace

// An expression of the form file, the whole of its line.
void Generator::form_expression(const std::string& form, int line, const std::string& text) {
  size_t p = 0;
  ExprResult r = compile_expression(text, p, em);
  while (r.ok && p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (!r.ok || p < text.size())
    form_fault(
        form, line,
        "expression does not compile: " + (r.ok ? "unexpected " + text.substr(p) : r.message));
}

// REPORT FORM name [scope] [FOR c] [WHILE c] [TO PRINT] [PLAIN]
void Generator::report_command(const Node& n, Args& a) {
  if (!a.word("FORM")) {
    report_dialogue(a);
    return;
  }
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
    if (!b.word("PRINT")) fail(b.p, "PRINT expected");
    flags |= report_to_print;
    return true;
  });
  std::string path = files->find(name, form_extensions);
  std::string bytes;
  if (path.empty() || !load_form(path, bytes)) {
    std::string message = "form file " + name + " not found";
    if (!options.keep_going) fail(at, message);
    report(n, at, message, true);
    runtime_failure(file_name + " line " + std::to_string(n.line) + ": " + message);
    return;
  }
  std::string form_name = std::filesystem::path(path).filename().string();
  ReportForm f;
  FormFault fault;
  if (!read_report_form(bytes, f, fault)) form_fault(form_name, fault.line, fault.message);
  em.op(opcode_REPORTOPEN, flags);
  em.number(std::to_string(f.margin));
  em.number(std::to_string(f.page_lines));
  em.number(std::to_string(f.page_width));
  em.text(f.heading);
  if (f.subtotals) em.text(f.subtotal_heading);
  int header_lines = 0;
  for (const FormColumn& c : f.columns) {
    int lines = static_cast<int>(c.header.size());
    em.number(std::to_string(c.width));
    em.text(header_text(c));
    em.number(std::to_string(lines));
    em.op(opcode_SHORT, c.totalled ? short_true : short_false);
    header_lines = std::max(header_lines, lines);
  }
  em.number(std::to_string(header_lines));
  int layout = (f.double_spacing ? opt_double_spacing : 0) | (f.totals ? opt_totals : 0) |
               (f.subtotals ? opt_subtotals : 0) | (f.summary ? opt_summary : 0) |
               (f.eject_groups ? opt_eject_groups : 0);
  em.op(opcode_REPORTHEAD, layout | static_cast<int>(f.columns.size()) << report_column_shift);
  record_loop(s, Scope::all, [&](const std::string&) {
    if (f.subtotals) form_expression(form_name, f.group_line, f.group);
    for (const FormColumn& c : f.columns) form_expression(form_name, c.line, c.contents);
    em.op(opcode_REPORTREC, 0);
  });
  em.op(opcode_REPORTEND, 0);
}
