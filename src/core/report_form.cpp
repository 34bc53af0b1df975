// The report form file: the answers of the report dialogue one a line (CR LF
// or LF), ended by the CP/M end-of-file mark 0x1A or the end of the file,
// whatever follows the mark being left-over bytes of the disk. The answers
// follow the dialogue's questions, so a question that was not asked has no
// line: the subtotal questions only follow totals answered Y, and "total
// this column?" only follows the header of a numeric column of such a form.
// The reader tells the two apart by the shape of the line after a header: a
// line "width,contents" starts the next column, anything else answers the
// question.
#include "core/report_form.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr char end_of_file_mark = 0x1A;

struct Fault {
  int line;
  std::string message;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The dialogue took an answer starting with Y as yes and anything else,
// an empty answer too, as no (some real forms hold a heading typed where a
// Y/N question stood).
bool yes(std::string_view answer) {
  std::string_view s = trimmed(answer);
  return !s.empty() && (s[0] == 'Y' || s[0] == 'y');
}

// The file's lines up to the end mark. A control byte other than TAB (a CR
// that does not end its line included) means the file is not a form.
std::vector<std::string_view> form_lines(std::string_view bytes) {
  size_t end = bytes.find(end_of_file_mark);
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t nl = bytes.find('\n', from);
    size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(from, stop - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F) {
        char text[48];
        std::snprintf(text, sizeof text, "binary byte 0x%02X, not a report form", u);
        throw Fault{static_cast<int>(lines.size()) + 1, text};
      }
    }
    lines.push_back(line);
    from = stop + 1;
  }
  return lines;
}

// The lines in turn; LINE() is the number of the line last taken.
struct Lines {
  std::vector<std::string_view> all;
  size_t next = 0;

  bool more() const { return next < all.size(); }
  int line() const { return static_cast<int>(next); }
  std::string_view peek() const { return all[next]; }
  std::string_view take(const char* what) {
    if (!more())
      throw Fault{line() + 1, std::string("the form is cut short: ") + what + " expected"};
    return all[next++];
  }
  bool answer(const char* question) { return yes(take(question)); }
};

// A whole number of at most three digits at S[p], or -1.
int small_number(std::string_view s, size_t& p) {
  size_t start = p;
  int n = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - start < 4)
    n = n * 10 + (s[p++] - '0');
  return p == start || p - start > 3 ? -1 : n;
}

// A line "width,contents" (blanks allowed around the width): the position
// of its comma, or npos.
size_t column_comma(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && is_blank(s[p])) ++p;
  size_t digits = p;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
  if (p == digits) return std::string_view::npos;
  while (p < s.size() && is_blank(s[p])) ++p;
  return p < s.size() && s[p] == ',' ? p : std::string_view::npos;
}

// "M=8,L=57,W=80": any of them, in any order, separated by commas or blanks.
void page_options(Lines& in, ReportForm& f) {
  std::string_view s = in.take("the page options");
  bool seen[3] = {false, false, false};
  size_t p = 0;
  for (;;) {
    while (p < s.size() && (is_blank(s[p]) || s[p] == ',')) ++p;
    if (p >= s.size()) return;
    static constexpr std::string_view letters = "MLW";
    size_t k = letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[p]))));
    if (k == std::string_view::npos || p + 1 >= s.size() || s[p + 1] != '=')
      throw Fault{in.line(), "page options are M=margin, L=lines per page, W=page width"};
    std::string name(1, letters[k]);
    if (seen[k]) throw Fault{in.line(), name + "= given twice"};
    seen[k] = true;
    p += 2;
    int n = small_number(s, p);
    if (n < 0 || n > form_max_option)
      throw Fault{in.line(), name + "= needs a whole number from 0 to 255"};
    (k == 0 ? f.margin : k == 1 ? f.page_lines : f.page_width) = n;
  }
}

void subtotal_questions(Lines& in, ReportForm& f) {
  f.subtotals = in.answer("the subtotals question");
  if (!f.subtotals) return;
  f.group = trimmed(in.take("the subtotal group expression"));
  f.group_line = in.line();
  if (f.group.empty()) throw Fault{in.line(), "the subtotal group expression is missing"};
  f.summary = in.answer("the summary question");
  f.eject_groups = in.answer("the eject question");
  f.subtotal_heading = in.take("the subtotal heading");
}

// The header's lines cut or filled to the width; a first "<" or ">" sets
// them to the left (as without one) or to the right.
std::vector<std::string> header_lines(std::string_view text, int width) {
  std::vector<std::string> out;
  if (trimmed(text).empty()) return out;
  bool right = text[0] == '>';
  if (text[0] == '<' || text[0] == '>') text.remove_prefix(1);
  auto w = static_cast<size_t>(width);
  for (;;) {
    size_t semi = text.find(';');
    std::string_view part = text.substr(0, semi);
    if (part.size() > w) part = part.substr(0, w);
    std::string fill(w - part.size(), ' ');
    out.push_back(right ? fill + std::string(part) : std::string(part) + fill);
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return out;
}

FormColumn column(Lines& in, const ReportForm& f) {
  FormColumn c;
  std::string_view s = in.take("a column");
  c.line = in.line();
  size_t comma = column_comma(s);
  if (comma == std::string_view::npos)
    throw Fault{c.line, "a column is width,contents (a blank line ends the columns)"};
  size_t p = s.find_first_not_of(" \t");
  c.width = small_number(s, p);
  if (c.width < 1 || c.width > form_max_option)
    throw Fault{c.line, "a column's width is a whole number from 1 to 255"};
  if (c.width > f.page_width - f.margin)
    throw Fault{c.line, "a column of width " + std::to_string(c.width) +
                            " does not fit in the page width " + std::to_string(f.page_width) +
                            " less the margin " + std::to_string(f.margin)};
  c.contents = trimmed(s.substr(comma + 1));
  if (c.contents.empty()) throw Fault{c.line, "the column's contents are missing"};
  std::string_view header = in.take("the column's header");
  if (column_comma(header) != std::string_view::npos)
    throw Fault{in.line(), "the header of the column at line " + std::to_string(c.line) +
                               " is missing: this line is a column"};
  c.header = header_lines(header, c.width);
  return c;
}

// With totals, the line after a numeric column's header answers "total this
// column?"; after any other column the next column follows at once.
void total_answer(Lines& in, FormColumn& c) {
  if (!in.more() || column_comma(in.peek()) != std::string_view::npos) return;
  std::string_view s = trimmed(in.take("the total answer"));
  if (!s.empty() && std::toupper(static_cast<unsigned char>(s[0])) != 'Y' &&
      std::toupper(static_cast<unsigned char>(s[0])) != 'N')
    throw Fault{
        in.line(),
        "neither a column (width,contents) nor Y or N for the total of the column at line " +
            std::to_string(c.line)};
  c.totalled = yes(s);
}

void columns(Lines& in, ReportForm& f) {
  while (in.more() && !trimmed(in.peek()).empty()) {
    if (f.columns.size() == static_cast<size_t>(report_columns))
      throw Fault{in.line() + 1, "a report has at most 24 columns"};
    f.columns.push_back(column(in, f));
    if (f.totals) total_answer(in, f.columns.back());
  }
  // The dialogue's columns end at an empty answer; nothing may follow it.
  while (in.more())
    if (!trimmed(in.take("")).empty())
      throw Fault{in.line(), "text after the blank line that ends the columns"};
}

}  // namespace

bool read_report_form(std::string_view bytes, ReportForm& form, FormFault& fault) {
  form = ReportForm{};
  try {
    Lines in{form_lines(bytes)};
    page_options(in, form);
    if (in.answer("the page heading question")) form.heading = in.take("the page heading");
    form.double_spacing = in.answer("the double spacing question");
    form.totals = in.answer("the totals question");
    if (form.totals) subtotal_questions(in, form);
    columns(in, form);
    return true;
  } catch (const Fault& f) {
    fault = {f.line, f.message};
    return false;
  }
}

std::string header_text(const FormColumn& column) {
  std::string text;
  for (const std::string& line : column.header) text += line;
  return text;
}
