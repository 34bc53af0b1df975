// movadb show FILE.DBF [RECNO | --all]: records as a table in the terminal,
// a column per field headed by its name, a record per line after its number
// (an asterisk marks a deleted record, as DISPLAY shows it). Text is shown
// as UTF-8 with trailing blanks cut, numbers right-aligned as stored, a
// logical as T, F or blank. Without RECNO or --all the first records that
// fit a screen are shown and the rest counted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/workarea.h"
#include "movadb.h"

namespace movadb {
namespace {

constexpr uint32_t first_records_shown = 20;
constexpr int number_width = 7;  // "Record#"

struct ShownColumn {
  std::string name;
  char type;
  int offset, length, width;
};

// Characters of a UTF-8 text (each a single cell: the texts come from code page 437).
int cells(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string padded(const std::string& s, int width, bool right) {
  std::string pad(static_cast<size_t>(std::max(0, width - cells(s))), ' ');
  return right ? pad + s : s + pad;
}

std::vector<ShownColumn> shown_columns(const DbfHeader& h) {
  std::vector<ShownColumn> cols;
  int offset = 1;
  for (int i = 0; i < field_count(h); ++i) {
    const FieldDescriptor& f = h.fields[i];
    std::string name(f.name, strnlen(f.name, sizeof f.name));
    int width = std::max(static_cast<int>(name.size()), static_cast<int>(f.length));
    cols.push_back({name, static_cast<char>(f.type), offset, f.length, width});
    offset += f.length;
  }
  return cols;
}

std::string cell_text(const ShownColumn& c, const uint8_t* rec) {
  const uint8_t* p = rec + c.offset;
  if (c.type == 'L') {
    int truth = field_logical(p[0]);
    return truth < 0 ? "" : truth ? "T" : "F";
  }
  if (c.type == 'N') {
    std::string raw(reinterpret_cast<const char*>(p), static_cast<size_t>(c.length));
    size_t a = raw.find_first_not_of(' ');
    return a == std::string::npos ? "" : raw.substr(a);
  }
  return field_utf8(p, c.length);
}

void print_header(const std::vector<ShownColumn>& cols) {
  std::string line = "Record#";
  for (const ShownColumn& c : cols) line += "  " + padded(c.name, c.width, c.type == 'N');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

void print_record(const std::vector<ShownColumn>& cols, uint32_t n) {
  WorkArea& wa = areas[area_primary];
  position_record(area_primary, n);
  const uint8_t* rec = record_bytes(wa);
  std::string line = padded(std::to_string(n), number_width - 1, true);
  line += rec[0] == dbf_deleted ? "*" : " ";
  for (const ShownColumn& c : cols)
    line += "  " + padded(cell_text(c, rec), c.width, c.type == 'N');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

uint32_t record_number(const std::string& text, uint32_t count, const std::string& file) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || n < 1)
    throw Failure{"show: " + text + " is not a record number"};
  if (static_cast<unsigned long>(n) > count)
    throw Failure{file + " has " + std::to_string(count) + " records; there is no record " + text};
  return static_cast<uint32_t>(n);
}

}  // namespace

int command_show(const Args& args) {
  bool all = false;
  std::vector<std::string> operands;
  for (const cli::Arg& a : args) {
    if (a.is("all"))
      all = true;
    else
      operands.push_back(a.value);
  }
  if (operands.empty() || operands.size() > 2)
    throw Failure{"show needs a data file and at most one record number"};
  if (all && operands.size() == 2) throw Failure{"show: a record number or --all, not both"};
  const std::string& data = operands[0];
  open_data(data, false);
  const DbfHeader& h = areas[area_primary].header;
  const uint32_t count = record_count(h);
  std::vector<ShownColumn> cols = shown_columns(h);
  print_header(cols);
  if (operands.size() == 2) {
    print_record(cols, record_number(operands[1], count, data));
  } else {
    const uint32_t last = all ? count : std::min(count, first_records_shown);
    for (uint32_t n = 1; n <= last; ++n) print_record(cols, n);
    if (last < count)
      std::printf("... %u more records (--all shows them)\n", static_cast<unsigned>(count - last));
  }
  close_data();
  return status_ok;
}

}  // namespace movadb
