// The report writer: REPORT FORM compiled into four instructions.
//
//         REPORTOPEN flags        54: bit 0 TO PRINT, bit 1 PLAIN
//         <push the layout>       margin, page length, page width, title,
//                                 [subtotal heading,] per column: width,
//                                 header text, header line count, totalled
//                                 flag; then the number of header lines
//         REPORTHEAD options      85: bits 0-4 options, bits 7+ column count
//         LOOPTOP done            the record loop, with its scope and FOR
//   each: [<group expression>]    with subtotals
//         <column expressions>    in column order
//         REPORTREC               111: one record
//         LOOPSKIP done
//         JMP each
//   done: REPORTEND               97
//
// Option bits: 0 double spacing, 1 grand totals, 2 subtotals by group,
// 3 summary only (with 2), 4 eject after each group, 5 to the printer,
// 6 plain (no page-number and date lines).
//
// Fixed areas. At most 24 columns. The texts (title, subtotal heading,
// column headers) and the current group key share a 1,600-byte string
// store. Measured in value-stack positions it starts 1,600 bytes below
// get_top() (the lowest byte of the pending GET list) and grows upward; it
// is kept in its own buffer, so the value stack can never overwrite it. The
// two overflow checks keep their meaning: a record at which the value stack
// has reached the store's start, and a group key whose copy would reach
// get_top(), stop with error 21 ("Report stack overflow"). More than 24
// columns, and texts that do not fit the store, stop with error 21 as well.
// An accumulator (subtotal or total) holds an internal number whose text
// must stay under 60 characters: error 22 ("Too many digits") beyond.
//
// Decisions where the layout gives no rule:
// - A header text shorter than its lines x width prints blanks for the
//   missing characters.
// - A character column of width 0 prints nothing and its value is used up
//   at once (a hard break of 0 characters would never end).
// - A numeric field text that holds "*" (a value that overflowed its field)
//   prints as width asterisks in its column; a subtotal or total that such a
//   value went into is unknown, and prints as width asterisks too, never as
//   the sum of the other values.
// - A numeric group key that is a field's text prints as stored, so that it
//   keeps that field's width and decimals (the width of the field pushed
//   last, a column's, does not apply to it).
// - The device mask and the switch word are kept in the report's own state
//   from the layout to the end, so that @ ... SAY to the printer inside the
//   report loop cannot lose them.
#include <cstdint>
#include <cstring>

#include "commands/opcode_handlers.h"
#include "commands/output/listing.h"
#include "core/errors.h"
#include "core/report_operands.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "machine/control.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

// The lowest byte of the pending GET list: the value stack's upper limit.
inline int get_top() {
  return vstack.low_limit;
}

constexpr int string_store_size = 1600;
constexpr int accumulator_text_limit = 60;
constexpr int accumulator_size = accumulator_text_limit + 2;

struct TextRef {
  int offset = 0;
  int length = 0;
};

struct Accumulator {
  uint8_t number[accumulator_size];
  bool overflowed;  // an overflowed field value went into it
};

struct ReportColumn {
  int width = 0;
  TextRef header;
  int header_lines = 0;
  bool totalled = false;
  Accumulator subtotal{};
  Accumulator total{};
  // The record being printed: its value's position and how far it is used.
  int value = 0;
  int used = 0;
};

struct ReportState {
  uint8_t options = 0;
  int lines_per_page = 0;
  int page_width = 0;
  int left_margin = 0;
  int header_lines = 0;
  int line_count = 0;
  int page_number = 0;
  int column_count = 0;
  ReportColumn columns[report_columns];
  TextRef subtotal_heading;
  TextRef title;
  int group_key = 0;  // offset of the key (type byte, data, terminator)
  bool group_key_empty = true;
  bool first_record = true;
  bool more_lines = false;
  // Set by the layout, cleared by the end: only a layout's own saved
  // devices are ever put back.
  bool devices_saved = false;
  uint8_t saved_device_mask = 0;
  uint16_t saved_switches = 0;
  uint8_t string_store[string_store_size];
  int store_used = 0;
  int store_start = 0;  // value-stack position of the store's first byte
};

ReportState report;

bool option(uint8_t bit) {
  return report.options & bit;
}

const char* store_text(const TextRef& t) {
  return reinterpret_cast<const char*>(report.string_store + t.offset);
}

// Copies bytes into the store (and a terminator); error 21 when they do
// not fit.
TextRef store_bytes(const uint8_t* bytes, int length) {
  if (report.store_used + length + 1 > string_store_size) raise_error(err_report_stack);
  TextRef t{report.store_used, length};
  std::memcpy(report.string_store + report.store_used, bytes, static_cast<size_t>(length));
  report.string_store[report.store_used + length] = 0;
  report.store_used += length + 1;
  return t;
}

TextRef pop_text() {
  int pos = pop_value();
  if (type_of(pos) != 'C') raise_error(err_text_expected);
  return store_bytes(value_data(pos), static_cast<int>(std::strlen(value_text(pos))));
}

int pop_count() {
  return pop_integer(1) & 0xFFFF;
}

bool pop_flag() {
  int pos = pop_value();
  if (type_of(pos) == 'L') return is_true(*value_data(pos));
  vstack.operand_a = pos;
  return type_of(pos) == 'N' && pop_integer(0) != 0;
}

void start_accumulator(Accumulator& a) {
  set_internal_zero(a.number);
  a.overflowed = false;
}

void add_value(Accumulator& a, int pos) {
  if (type_of(pos) != 'N') raise_error(err_wrong_type, "N");
  if (is_overflowed_number(pos))
    a.overflowed = true;
  else
    add_to_accumulator(a.number, pos, accumulator_text_limit);
}

// Line operations.

void end_line(bool check) {
  new_line();
  print_spaces(report.left_margin);
  ++report.line_count;
  if (check && report.line_count > report.lines_per_page) {
    eject();
    report.line_count = 0;
  }
}

void next_line() {
  end_line(false);
}

void print_page_heading();

void heading_if_due() {
  if (report.line_count == 0 && test_switch(switch_printer)) print_page_heading();
}

void print_title_line(const char* line, int length, char align) {
  int blanks = 0;
  if (align == '>')
    blanks = report.page_width - length - report.left_margin;
  else if (align != '<')
    blanks = (report.page_width - report.left_margin - length + 1) / 2;
  print_spaces(blanks);
  for (int i = 0; i < length; ++i) put_char(static_cast<uint8_t>(line[i]));
  next_line();
}

// The title's lines, split at ";"; only the first counts in line_count.
void print_title() {
  const char* text = store_text(report.title);
  char align = 0;
  if (*text == '>' || *text == '<') align = *text++;
  bool first = true;
  for (;;) {
    const char* end = std::strchr(text, ';');
    int length = end ? static_cast<int>(end - text) : static_cast<int>(std::strlen(text));
    keyboard_check();
    print_title_line(text, length, align);
    if (!first) --report.line_count;
    first = false;
    if (!end) break;
    text = end + 1;
  }
}

void print_header_lines() {
  for (int line = 0; line < report.header_lines; ++line) {
    for (int c = 0; c < report.column_count; ++c) {
      const ReportColumn& col = report.columns[c];
      const char* header = store_text(col.header);
      for (int i = 0; i < col.width; ++i) {
        int64_t at = int64_t{line} * col.width + i;
        bool has = line < col.header_lines && at < col.header.length;
        put_char(has ? static_cast<uint8_t>(header[at]) : ' ');
      }
      print_space();
      keyboard_check();
    }
    next_line();
  }
}

void print_page_heading() {
  new_line();
  ++report.page_number;
  if (!option(opt_plain)) {
    next_line();
    print_text("PAGE NO. ");
    print_text(zero_padded(static_cast<unsigned>(report.page_number), 5));
    if (output.report_heading[0]) {
      print_spaces(6);
      print_text(output.report_heading);
    }
    next_line();
    if (!(output.system_date[0] == '0' && output.system_date[1] == '0')) {
      print_text(output.system_date);
      next_line();
    }
  }
  next_line();
  print_title();
  next_line();
  if (report.header_lines == 0) next_line();
  print_header_lines();
  next_line();
}

// Numbers in a column: the plain text right-aligned, or width asterisks.
void print_number_in(int width, const char* text, bool overflowed) {
  int length = static_cast<int>(std::strlen(text));
  if (overflowed || length > width) {
    for (int i = 0; i < width; ++i) put_char('*');
    return;
  }
  print_spaces(width - length);
  print_text(text);
}

void print_number_value(int width, int pos) {
  if (is_overflowed_number(pos)) {
    print_number_in(width, "", true);
    return;
  }
  vstack.operand_a = pos;
  to_internal();
  char text[number_text_size];
  number_text(text);
  print_number_in(width, text, false);
}

void print_total_cell(int width, const Accumulator& a) {
  if (a.overflowed) {
    print_number_in(width, "", true);
    return;
  }
  int mark = vstack.top;
  push_text(a.number);
  print_number_value(width, mark + 2);
  vstack.top = mark;
}

bool is_break(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n';
}

void skip_blank_class(ReportColumn& col, const char* text) {
  while (text[col.used] && is_blank_class(static_cast<uint8_t>(text[col.used]))) ++col.used;
}

void print_chars(const char* p, int n, int width) {
  for (int i = 0; i < n; ++i) put_char(static_cast<uint8_t>(p[i]));
  print_spaces(width - n);
}

// The next line's part of a character value, wrapped at word boundaries and
// broken at ";".
void print_character_segment(ReportColumn& col) {
  const char* text = value_text(col.value);
  const char* p = text + col.used;
  int width = col.width;
  if (*p == ';') {
    print_spaces(width);
    ++col.used;
    skip_blank_class(col, text);
  } else {
    const char* semicolon = std::strchr(p, ';');
    int s = semicolon ? static_cast<int>(semicolon - p) : static_cast<int>(std::strlen(p));
    if (s <= width) {
      print_chars(p, s, width);
      col.used += s;
      if (semicolon) ++col.used;
      skip_blank_class(col, text);
    } else if (width == 0) {
      col.used += static_cast<int>(std::strlen(p));
      return;
    } else if (is_break(static_cast<uint8_t>(p[width])) ||
               is_break(static_cast<uint8_t>(p[width - 1]))) {
      print_chars(p, width, width);
      col.used += width;
      skip_blank_class(col, text);
    } else {
      int k = width - 1;
      while (k >= 0 && !is_break(static_cast<uint8_t>(p[k]))) --k;
      int n = k >= 0 ? k + 1 : width;
      print_chars(p, n, width);
      col.used += n;
      report.more_lines = true;
      return;
    }
  }
  if (text[col.used]) report.more_lines = true;
}

void print_logical_in(int width, uint8_t c) {
  char letter = is_true(c) ? 'T' : 'F';
  if (width <= 0) return;
  if (width == 1) {
    put_char(static_cast<uint8_t>(letter));
  } else if (width == 2) {
    print_space();
    put_char(static_cast<uint8_t>(letter));
  } else {
    int before = (width - 3) / 2;
    print_spaces(before);
    print_text(letter == 'T' ? ".T." : ".F.");
    print_spaces(width - 3 - before);
  }
}

void print_segment(ReportColumn& col, bool first_line) {
  int pos = col.value;
  switch (type_of(pos)) {
    case 'C':
      print_character_segment(col);
      break;
    case 'N':
      if (first_line)
        print_number_value(col.width, pos);
      else
        print_spaces(col.width);
      break;
    case 'L':
      if (first_line)
        print_logical_in(col.width, *value_data(pos));
      else
        print_spaces(col.width);
      break;
    case 'U':
    case 'X':
      raise_error(err_syntax_or_type);
    default:
      break;
  }
}

void print_record_lines() {
  report.more_lines = true;
  bool first_line = true;
  while (report.more_lines) {
    report.more_lines = false;
    for (int c = 0; c < report.column_count; ++c) {
      print_segment(report.columns[c], first_line);
      print_space();
    }
    end_line(!report.more_lines);
    heading_if_due();
    first_line = false;
  }
  if (option(opt_double_spacing)) {
    end_line(true);
    heading_if_due();
  }
}

bool any_totalled() {
  for (int c = 0; c < report.column_count; ++c)
    if (report.columns[c].totalled) return true;
  return false;
}

void print_block(bool totals) {
  if (!any_totalled()) return;
  print_text(totals ? "** TOTAL **" : "** SUBTOTAL **");
  next_line();
  for (int c = 0; c < report.column_count; ++c) {
    const ReportColumn& col = report.columns[c];
    if (col.totalled)
      print_total_cell(col.width, totals ? col.total : col.subtotal);
    else
      print_spaces(col.width);
    print_space();
  }
  end_line(true);
  heading_if_due();
}

uint8_t* group_key_bytes() {
  return report.string_store + report.group_key;
}

// The key (on the left) against a new group value, by the "=" comparison;
// a logical key never equals anything.
bool same_group(int value) {
  const uint8_t* key = group_key_bytes();
  char key_type = static_cast<char>(key[0] & 0x7F);
  if (key_type == 'L' || key_type != type_of(value)) return false;
  int mark = vstack.top;
  push_text(key);
  vstack.operand_a = mark + 2;
  vstack.operand_b = value;
  int r = key_type == 'N' ? compare_numbers() : key_type == 'C' ? compare_strings() : 1;
  vstack.top = mark;
  return r == 0;
}

void store_group_key(int value) {
  int length = static_cast<int>(std::strlen(value_text(value))) + 2;  // type byte, terminator
  int end = report.group_key + length;
  if (report.store_start + end >= get_top() || end > string_store_size)
    raise_error(err_report_stack);
  group_key_bytes()[0] = type_byte(value);
  std::memcpy(group_key_bytes() + 1, value_data(value), static_cast<size_t>(length - 1));
  report.group_key_empty = false;
}

void print_group_key() {
  const uint8_t* key = group_key_bytes();
  const char* data = reinterpret_cast<const char*>(key + 1);
  if ((key[0] & 0x7F) == 'N' && !(key[0] & 0x80)) {
    // A field's text: as stored, at that field's own width and decimals.
    print_space();
    print_text(data);
    if (!test_switch(switch_raw_print)) print_space();
    return;
  }
  push_text(key);
  print_value();
}

void print_group_heading() {
  print_text("* ");
  print_text(store_text(report.subtotal_heading));
  print_space();
  print_group_key();
  if (option(opt_summary)) next_line();
  next_line();
}

void end_group() {
  print_block(false);
  if (option(opt_eject_groups)) {
    eject();
    report.line_count = 0;
  } else {
    next_line();
    end_line(true);
  }
  heading_if_due();
}

void take_group_value(int value) {
  if (report.first_record) report.group_key_empty = true;
  if (report.group_key_empty || !same_group(value)) {
    store_group_key(value);
    if (report.first_record)
      report.first_record = false;
    else
      end_group();
    print_group_heading();
    for (int c = 0; c < report.column_count; ++c)
      if (report.columns[c].totalled) start_accumulator(report.columns[c].subtotal);
  }
  for (int c = 0; c < report.column_count; ++c)
    if (report.columns[c].totalled) add_value(report.columns[c].subtotal, report.columns[c].value);
}

}  // namespace

// 54: opening.
void op_report_open() {
  require_open();
  report.store_start = get_top() - string_store_size;
  report.store_used = 0;
  for (ReportColumn& col : report.columns) col = ReportColumn{};
  report.column_count = 0;
  report.header_lines = 0;
  report.page_number = 0;
  report.line_count = 0;
  report.first_record = true;
  report.group_key_empty = true;
  report.options = static_cast<uint8_t>((interp.operand & (report_to_print | report_plain)) << 5);
}

// 85: the layout, then the first page heading.
void op_report_heading() {
  report.options |= static_cast<uint8_t>(interp.operand & 0x1F);
  int columns = interp.operand >> report_column_shift;
  if (columns > report_columns) raise_error(err_report_stack);
  report.column_count = columns;
  report.saved_device_mask = output.device_mask;
  report.saved_switches = interp.switches;
  report.devices_saved = true;
  set_switch(switch_say_to_screen);
  if (option(opt_printer)) set_switch(switch_printer);
  new_line();
  clear_switch(switch_raw_print);
  if (test_switch(switch_report_option)) eject();
  report.header_lines = pop_count();
  for (int c = columns - 1; c >= 0; --c) {
    ReportColumn& col = report.columns[c];
    col.totalled = pop_flag();
    if (col.totalled) {
      start_accumulator(col.subtotal);
      start_accumulator(col.total);
    }
    col.header_lines = pop_count();
    col.header = pop_text();
    col.width = pop_count();
  }
  if (option(opt_subtotals)) report.subtotal_heading = pop_text();
  report.title = pop_text();
  report.page_width = pop_count();
  report.lines_per_page = pop_count();
  report.left_margin = pop_count();
  report.group_key = report.store_used;
  print_page_heading();
}

// 111: one record: the column values, topmost the last column, with the
// group value beneath them when there are subtotals.
void op_report_record() {
  if (vstack.top >= report.store_start) raise_error(err_report_stack);
  heading_if_due();
  int saved_top = vstack.top;
  for (int c = report.column_count - 1; c >= 0; --c) {
    ReportColumn& col = report.columns[c];
    col.value = pop_value();
    col.used = 0;
  }
  int group_value = option(opt_subtotals) ? pop_value() : 0;
  int bottom = vstack.top;
  vstack.top = saved_top;  // the values stay in place while they are printed
  if (option(opt_totals))
    for (int c = 0; c < report.column_count; ++c)
      if (report.columns[c].totalled) add_value(report.columns[c].total, report.columns[c].value);
  if (option(opt_subtotals)) take_group_value(group_value);
  if (!(option(opt_subtotals) && option(opt_summary))) print_record_lines();
  vstack.top = bottom;
}

// 97: the last group's subtotals, the totals, the devices given back.
void op_report_end() {
  if (option(opt_subtotals)) {
    print_block(false);
    next_line();
  }
  if (option(opt_totals)) print_block(true);
  if (report.devices_saved) {
    output.device_mask = report.saved_device_mask;
    interp.switches = report.saved_switches;
    report.devices_saved = false;
  }
}
