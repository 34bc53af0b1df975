// A report form file (NAME.FRM) as the report dialogue of the interactive
// system recorded it: its answers one a line, read into a plain layout that
// the compiler lays out for the report instructions (and that a form named
// only when the program runs can be read into the same way). Plain C++ with
// no dependency on the rest of the system; docs/compiler.md describes the
// file line by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The most columns a report has.
inline constexpr int report_columns = 24;

// The page options where the form's first line leaves one out.
inline constexpr int form_default_margin = 8;
inline constexpr int form_default_page_lines = 57;
inline constexpr int form_default_page_width = 80;
// The largest page option and the widest column.
inline constexpr int form_max_option = 255;

struct FormColumn {
  int width = 0;
  std::string contents;  // the expression printed, as written
  int line = 0;          // the line of "width,contents"
  // The header's lines, each already cut or filled with blanks to the
  // width ("<" at its start sets them to the left, ">" to the right).
  std::vector<std::string> header;
  bool totalled = false;  // summed for the subtotals and totals
};

struct ReportForm {
  int margin = form_default_margin;
  int page_lines = form_default_page_lines;
  int page_width = form_default_page_width;
  std::string heading;  // empty: no page heading
  bool double_spacing = false, totals = false, subtotals = false;
  bool summary = false, eject_groups = false;
  std::string group;  // the group expression (with subtotals)
  int group_line = 0;
  std::string subtotal_heading;
  std::vector<FormColumn> columns;
};

// Why a form cannot be read, and the line (counted from 1) that shows it.
struct FormFault {
  int line = 0;
  std::string message;
};

// Reads the bytes of a form file into FORM. A damaged form fills FAULT and
// returns false; FORM is then incomplete.
bool read_report_form(std::string_view bytes, ReportForm& form, FormFault& fault);

// The header as the report instructions receive it: its lines one after
// another, each exactly the column's width.
std::string header_text(const FormColumn& column);
