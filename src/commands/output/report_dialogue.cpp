// REPORT without FORM: the report dialogue. Its answers are written, one a
// line in the order the questions were asked, as the form file NAME.FRM
// that REPORT FORM reads (docs/compiler.md gives the file line by line);
// the report is then printed from the file as REPORT FORM reads it, over
// every record of the selected file, through the same report instructions
// that a compiled REPORT FORM runs, its expressions compiled as the program
// runs (as macros are).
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

#include "commands/opcode_handlers.h"
#include "commands/run_compiled.h"
#include "commands/screen/input.h"
#include "commands/screen/interact.h"
#include "core/errors.h"
#include "core/keyboard_check.h"
#include "core/report_form.h"
#include "core/report_operands.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/files.h"
#include "values/compiler.h"
#include "values/stack.h"

namespace {

// The answers so far, CR LF after each, and what decides the questions
// still to come.
struct Dialogue {
  std::string form;
  bool totals = false;
  int columns = 0;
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

// "width,contents" with a width the form allows and contents that compile.
bool good_column(const std::string& line, std::string& contents) {
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  int width = std::atoi(line.c_str());
  contents = line.substr(comma + 1);
  return width >= 1 && width <= form_max_option &&
         contents.find_first_not_of(' ') != std::string::npos &&
         !compile_expression(contents.c_str());
}

void ask_columns(Dialogue& d) {
  new_line();
  print_text("COL     WIDTH,CONTENTS");
  while (d.columns < report_columns) {
    char prompt[16];
    std::snprintf(prompt, sizeof prompt, "%03d    ", d.columns + 1);
    std::string line = ask(d, prompt);
    if (line.find_first_not_of(' ') == std::string::npos) return;
    std::string contents;
    if (!good_column(line, contents)) {
      // Taken back from the form: the question is asked again.
      d.form.resize(d.form.size() - line.size() - 2);
      new_line();
      print_text("BAD COLUMN: WIDTH,CONTENTS EXPECTED");
      continue;
    }
    d.columns += 1;
    ask(d, "ENTER HEADING:");
    if (d.totals && numeric_expression(contents)) ask_yes(d, "ARE TOTALS REQUIRED? (Y/N)");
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

// The report of a form, as REPORT FORM's instructions print it.
void print_report(const ReportForm& f, int flags) {
  run_instruction(op_report_open, flags);
  push_integer(static_cast<unsigned>(f.margin));
  push_integer(static_cast<unsigned>(f.page_lines));
  push_integer(static_cast<unsigned>(f.page_width));
  push_character(f.heading.c_str());
  if (f.subtotals) push_character(f.subtotal_heading.c_str());
  size_t most = 0;
  for (const FormColumn& c : f.columns) {
    push_integer(static_cast<unsigned>(c.width));
    push_character(header_text(c).c_str());
    push_integer(static_cast<unsigned>(c.header.size()));
    push_logical(c.totalled);
    most = std::max(most, c.header.size());
  }
  push_integer(static_cast<unsigned>(most));
  int layout = (f.double_spacing ? opt_double_spacing : 0) | (f.totals ? opt_totals : 0) |
               (f.subtotals ? opt_subtotals : 0) | (f.summary ? opt_summary : 0) |
               (f.eject_groups ? opt_eject_groups : 0);
  run_instruction(op_report_heading, layout | static_cast<int>(f.columns.size())
                                                  << report_column_shift);
  WorkArea& wa = current();
  for (go_top(); record_count(wa.header) > 0 && !wa.at_eof; skip_records(1)) {
    keyboard_check();
    if (f.subtotals && !push_expression(f.group)) push_invalid();
    for (const FormColumn& c : f.columns)
      if (!push_expression(c.contents)) push_invalid();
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
  ask(d, "ENTER OPTIONS, M=LEFT MARGIN, L=LINES/PAGE, W=PAGE WIDTH");
  if (ask_yes(d, "PAGE HEADING? (Y/N)")) ask(d, "ENTER PAGE HEADING:");
  ask_yes(d, "DOUBLE SPACE REPORT? (Y/N)");
  d.totals = ask_yes(d, "ARE TOTALS REQUIRED? (Y/N)");
  if (d.totals && ask_yes(d, "SUBTOTALS IN REPORT? (Y/N)")) {
    ask(d, "ENTER SUBTOTALS FIELD:");
    ask_yes(d, "SUMMARY REPORT ONLY? (Y/N)");
    ask_yes(d, "EJECT PAGE AFTER SUBTOTALS? (Y/N)");
    ask(d, "ENTER SUBTOTAL HEADING:");
  }
  ask_columns(d);
  new_line();
  write_form(name.c_str(), d.form);
  // The report comes from the file as REPORT FORM reads it, so that the
  // form written and the report printed cannot differ.
  ReportForm form;
  FormFault fault;
  if (!read_report_form(d.form, form, fault)) {
    // A column wider than the page leaves a form REPORT FORM refuses too:
    // said, and no report.
    new_line();
    print_text((name + " line " + std::to_string(fault.line) + ": " + fault.message).c_str());
    new_line();
    return;
  }
  print_report(form, flags);
}
