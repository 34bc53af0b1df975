// REPORT without FORM: the report dialogue. Its answers are written, one a
// line in the order the questions were asked, as the form file NAME.FRM
// that REPORT FORM reads (docs/compiler.md gives the file line by line);
// the report is then printed from them over every record of the selected
// file, through the same report instructions that a compiled REPORT FORM
// runs, its expressions compiled as the program runs (as macros are).
//
//   ENTER REPORT FORM NAME: STAFF
//   ENTER OPTIONS, M=LEFT MARGIN, L=LINES/PAGE, W=PAGE WIDTH M=2
//   PAGE HEADING? (Y/N) Y
//   ENTER PAGE HEADING: STAFF LIST
//   DOUBLE SPACE REPORT? (Y/N) N
//   ARE TOTALS REQUIRED? (Y/N) Y
//   SUBTOTALS IN REPORT? (Y/N) N
//   COL     WIDTH,CONTENTS
//   001     20,NAME
//   ENTER HEADING: NAME
//   002     8,PAY
//   ENTER HEADING: PAY
//   ARE TOTALS REQUIRED? (Y/N) Y
//   003
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/bulk.h"
#include "database/filename.h"
#include "database/workarea.h"
#include "machine/control.h"
#include "machine/errors.h"
#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "platform/files.h"
#include "screen/input.h"
#include "screen/interact.h"
#include "screen/output.h"
#include "screen/report.h"
#include "values/compiler.h"
#include "values/stack.h"

namespace {

constexpr int default_margin = 8;
constexpr int default_page_lines = 57;
constexpr int default_page_width = 80;
constexpr int widest_column = 255;

struct DialogueColumn {
  int width = 0;
  std::string contents;
  std::string header;  // as typed, ";" between its lines
  bool totalled = false;
};

struct Dialogue {
  std::string form;  // the answers, CR LF after each
  int margin = default_margin, page_lines = default_page_lines, page_width = default_page_width;
  std::string heading;
  bool double_spacing = false, totals = false, subtotals = false, summary = false, eject = false;
  std::string group, subtotal_heading;
  DialogueColumn columns[report_columns];
  int column_count = 0;
};

std::string ask(Dialogue& d, const char* question) {
  new_line();
  print_text(question);
  print_text(" ");
  std::string answer = read_input_line();
  d.form += answer;
  d.form += "\r\n";
  return answer;
}

bool ask_yes(Dialogue& d, const char* question) {
  std::string a = ask(d, question);
  size_t p = a.find_first_not_of(' ');
  return p != std::string::npos && (a[p] == 'Y' || a[p] == 'y');
}

// "M=n", "L=n", "W=n" in any order, separated by commas or blanks; a part
// that is none of them is passed over.
void page_options(Dialogue& d, const std::string& s) {
  for (size_t p = 0; p < s.size();) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[p])));
    if (p + 1 < s.size() && s[p + 1] == '=' && std::strchr("MLW", c)) {
      int n = std::min(std::atoi(s.c_str() + p + 2), 255);
      (c == 'M' ? d.margin : c == 'L' ? d.page_lines : d.page_width) = std::max(n, 0);
    }
    size_t next = s.find_first_of(", ", p);
    p = next == std::string::npos ? s.size() : next + 1;
  }
}

// The expression's value on the current record, pushed; false when it does
// not compile (nothing pushed then).
bool push_expression(const std::string& text) {
  if (compile_expression(text.c_str())) return false;
  run_compiled();
  return true;
}

bool numeric_expression(const std::string& text) {
  int saved = vstack.top;
  bool numeric = push_expression(text) && type_of(pop_value()) == 'N';
  vstack.top = saved;
  return numeric;
}

void ask_columns(Dialogue& d) {
  new_line();
  print_text("COL     WIDTH,CONTENTS");
  while (d.column_count < report_columns) {
    char prompt[16];
    std::snprintf(prompt, sizeof prompt, "%03d    ", d.column_count + 1);
    std::string line = ask(d, prompt);
    size_t comma = line.find(',');
    if (line.find_first_not_of(' ') == std::string::npos) return;
    int width = std::atoi(line.c_str());
    std::string contents = comma == std::string::npos ? "" : line.substr(comma + 1);
    if (width < 1 || width > widest_column ||
        contents.find_first_not_of(' ') == std::string::npos ||
        compile_expression(contents.c_str())) {
      // Taken back from the form: the question is asked again.
      d.form.resize(d.form.size() - line.size() - 2);
      new_line();
      print_text("BAD COLUMN: WIDTH,CONTENTS EXPECTED");
      continue;
    }
    DialogueColumn& c = d.columns[d.column_count++];
    c.width = width;
    c.contents = contents;
    c.header = ask(d, "ENTER HEADING:");
    if (d.totals && numeric_expression(contents))
      c.totalled = ask_yes(d, "ARE TOTALS REQUIRED? (Y/N)");
  }
}

// The header's lines, each cut or filled to the width; their number.
int header_lines(const DialogueColumn& c, std::string& out) {
  out.clear();
  if (c.header.find_first_not_of(' ') == std::string::npos) return 0;
  int lines = 0;
  for (size_t from = 0;;) {
    size_t semi = c.header.find(';', from);
    std::string part = c.header.substr(from, semi == std::string::npos ? semi : semi - from);
    part.resize(static_cast<size_t>(c.width), ' ');
    out += part;
    ++lines;
    if (semi == std::string::npos) return lines;
    from = semi + 1;
  }
}

void write_form(const char* name, const std::string& text) {
  WholeFile file(name);
  int handle = platform::file_create(file.temp);
  if (handle == -1) raise_error(err_create, name);
  std::string bytes = text + '\x1A';
  bool written = platform::file_write(handle, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                 static_cast<long>(bytes.size());
  bool closed = platform::file_close(handle) == 0;
  if (!written) raise_error(err_write, name);
  if (!closed) raise_error(err_close, name);
  file.commit();
}

void run_instruction(void (*handler)(), int operand) {
  uint16_t saved = interp.operand;
  interp.operand = static_cast<uint16_t>(operand);
  handler();
  interp.operand = saved;
}

// The report from the answers, as REPORT FORM's instructions print it.
void print_report(const Dialogue& d, int flags) {
  run_instruction(op_report_open, flags);
  push_integer(static_cast<unsigned>(d.margin));
  push_integer(static_cast<unsigned>(d.page_lines));
  push_integer(static_cast<unsigned>(d.page_width));
  push_character(d.heading.c_str());
  if (d.subtotals) push_character(d.subtotal_heading.c_str());
  int most = 0;
  std::string header;
  for (int i = 0; i < d.column_count; ++i) {
    const DialogueColumn& c = d.columns[i];
    int lines = header_lines(c, header);
    push_integer(static_cast<unsigned>(c.width));
    push_character(header.c_str());
    push_integer(static_cast<unsigned>(lines));
    push_logical(c.totalled);
    most = std::max(most, lines);
  }
  push_integer(static_cast<unsigned>(most));
  int layout = (d.double_spacing ? opt_double_spacing : 0) | (d.totals ? opt_totals : 0) |
               (d.subtotals ? opt_subtotals : 0) | (d.summary ? opt_summary : 0) |
               (d.eject ? opt_eject_groups : 0);
  run_instruction(op_report_heading, layout | d.column_count << report_column_shift);
  WorkArea& wa = current();
  for (go_top(); record_count(wa.header) > 0 && !wa.at_eof; skip_records(1)) {
    keyboard_check();
    if (d.subtotals && !push_expression(d.group)) push_invalid();
    for (int i = 0; i < d.column_count; ++i)
      if (!push_expression(d.columns[i].contents)) push_invalid();
    run_instruction(op_report_record, 0);
  }
  run_instruction(op_report_end, 0);
}

}  // namespace

void run_report_dialogue(int flags) {
  require_open();
  Dialogue d;
  new_line();
  print_text("ENTER REPORT FORM NAME: ");
  std::string name = make_file_name(read_input_line(), ".FRM");
  page_options(d, ask(d, "ENTER OPTIONS, M=LEFT MARGIN, L=LINES/PAGE, W=PAGE WIDTH"));
  if (ask_yes(d, "PAGE HEADING? (Y/N)")) d.heading = ask(d, "ENTER PAGE HEADING:");
  d.double_spacing = ask_yes(d, "DOUBLE SPACE REPORT? (Y/N)");
  d.totals = ask_yes(d, "ARE TOTALS REQUIRED? (Y/N)");
  if (d.totals) d.subtotals = ask_yes(d, "SUBTOTALS IN REPORT? (Y/N)");
  if (d.subtotals) {
    d.group = ask(d, "ENTER SUBTOTALS FIELD:");
    d.summary = ask_yes(d, "SUMMARY REPORT ONLY? (Y/N)");
    d.eject = ask_yes(d, "EJECT PAGE AFTER SUBTOTALS? (Y/N)");
    d.subtotal_heading = ask(d, "ENTER SUBTOTAL HEADING:");
  }
  ask_columns(d);
  new_line();
  write_form(name.c_str(), d.form);
  print_report(d, flags);
}
