// movadb import FILE.CSV --structure FILE.DBF --to NEW.DBF
//
// Reads CSV rows (RFC 4180: quoted fields may hold commas, quotes and line
// ends; CR LF or LF line ends; a UTF-8 byte-order mark is skipped) into a new
// data file with the structure of an existing one, or with the structure a
// structure file describes (the four fields FIELD:NAME, FIELD:TYPE,
// FIELD:LEN, FIELD:DEC that COPY STRUCTURE EXTENDED writes, read as CREATE
// FROM reads it).
//
// The first row names the columns: field names in any case, and optionally
// "_deleted" for the deletion mark (the column export writes). Fields
// without a column stay blank. Rows are numbered as a spreadsheet shows them,
// the header being row 1.
//
// Every value is checked before anything is written: a text longer than its
// field or with a character code page 437 lacks, a number that is not one,
// that has more decimals than the field keeps or more digits than its width
// holds, a logical that is not true or false. Each is reported with its row
// and column, and then no file is written at all. The new file must not
// exist.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/errors.h"
#include "database/bulk.h"
#include "database/workarea.h"
#include "movadb.h"
#include "platform/charset.h"
#include "platform/files.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace movadb {
namespace {

constexpr int error_limit = 100;

using Row = std::vector<std::string>;

bool read_all(const std::string& path, std::string& text) {
  std::ostringstream s;
  if (path == "-") {
    s << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    s << in.rdbuf();
  }
  text = s.str();
  return true;
}

// Splits CSV text into rows of cells. False (with the row) for a quote left
// open at the end of the text.
bool parse_csv(const std::string& text, std::vector<Row>& rows, size_t& bad_row) {
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  Row row;
  std::string cell;
  bool quoted = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
    }
  }
  if (quoted) {
    bad_row = rows.size() + 1;
    return false;
  }
  if (any || !cell.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// UTF-8 to code page 437 bytes; false with the offending code point.
bool to_cp437(const std::string& s, std::string& out, uint32_t& bad) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      bad = b;
      return false;
    }
    if (extra > 0 && i + extra >= s.size()) {
      bad = b;
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) {
        bad = b;
        return false;
      }
      cp = cp << 6 | (t & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    int code = platform::cp437_from_code_point(cp);
    if (code < 0) {
      bad = cp;
      return false;
    }
    out += static_cast<char>(code);
  }
  return true;
}

// "true"/"false" and the letters dBASE II takes; -1 for anything else, 2
// for an empty cell.
int parse_logical(const std::string& cell) {
  std::string s = upper(trim(cell));
  if (s.empty()) return 2;
  if (s == "T" || s == "Y" || s == "TRUE" || s == "YES" || s == "1" || s == ".T.") return 1;
  if (s == "F" || s == "N" || s == "FALSE" || s == "NO" || s == "0" || s == ".F.") return 0;
  return -1;
}

// A number cell into a field of width w with d decimals, formatted as the
// engine writes numbers into fields; an empty text on success, else the
// reason.
std::string format_number(const std::string& cell, const FieldDescriptor& f, char* field) {
  std::string s = trim(cell);
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0, dec_digits = 0, significant_decimals = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++dec_digits;
      if (s[i] != '0') significant_decimals = dec_digits;
      ++i;
    }
  }
  if (i != s.size() || int_digits + dec_digits == 0) return "not a number: \"" + cell + "\"";
  if (significant_decimals > f.decimals)
    return "\"" + s + "\" has more decimals than the field's " + std::to_string(f.decimals);
  if (int_digits > static_cast<size_t>(max_number_digits)) return "too many digits: \"" + s + "\"";
  if (s[0] == '+') s.erase(0, 1);
  reset_value_stack();
  push_byte('N');
  push_text(s.c_str());
  vstack.operand_a = pop_value();
  char text[fixed_text_size];
  format_fixed(f.length, f.decimals, text);
  if (text[0] == '*')
    return "too many digits: \"" + s + "\" does not fit width " + std::to_string(f.length) +
           " with " + std::to_string(f.decimals) + " decimals";
  std::memcpy(field, text, f.length);
  return "";
}

// The reason a cell does not fit field f, or empty when it was written into
// field (f.length bytes).
std::string fill_field(const std::string& cell, const FieldDescriptor& f, char* field) {
  std::memset(field, ' ', f.length);
  if (f.type == 'N') return trim(cell).empty() ? "" : format_number(cell, f, field);
  if (f.type == 'L') {
    int truth = parse_logical(cell);
    if (truth < 0) return "not a logical value: \"" + cell + "\"";
    if (truth < 2) field[0] = truth ? 'T' : 'F';
    return "";
  }
  std::string bytes;
  uint32_t bad = 0;
  if (!to_cp437(cell, bytes, bad)) {
    char text[64];
    std::snprintf(text, sizeof text, "character U+%04X has no code page 437 form", bad);
    return text;
  }
  if (bytes.size() > f.length)
    return "too long: " + std::to_string(bytes.size()) + " characters for a field of width " +
           std::to_string(f.length);
  std::memcpy(field, bytes.data(), bytes.size());
  return "";
}

std::string field_name(const FieldDescriptor& f) {
  return std::string(f.name, strnlen(f.name, sizeof f.name));
}

// A structure file as COPY STRUCTURE EXTENDED writes it: exactly its four
// fields.
bool is_structure_file(const DbfHeader& h) {
  static const char* const names[4] = {"FIELD:NAME", "FIELD:TYPE", "FIELD:LEN", "FIELD:DEC"};
  int offset = 0;
  if (field_count(h) != 4) return false;
  for (const char* name : names)
    if (find_field(h, name, &offset) < 0) return false;
  return true;
}

struct Mapping {
  int deleted_column = -1;
  std::vector<int> field_of;  // per column: field index, or -1 for _deleted
};

Mapping map_columns(const Row& header, const DbfHeader& h, std::vector<std::string>& errors) {
  Mapping m;
  std::vector<bool> used(dbf_max_fields, false);
  for (size_t c = 0; c < header.size(); ++c) {
    std::string name = upper(trim(header[c]));
    int field = -1;
    if (name == "_DELETED") {
      if (m.deleted_column >= 0) errors.push_back("row 1: column _deleted given twice");
      m.deleted_column = static_cast<int>(c);
    } else {
      for (int i = 0; i < field_count(h); ++i)
        if (field_name(h.fields[i]) == name) field = i;
      if (field < 0)
        errors.push_back("row 1, column " + std::to_string(c + 1) + ": \"" + header[c] +
                         "\" is not a field of the structure");
      else if (used[field])
        errors.push_back("row 1: column " + name + " given twice");
      else
        used[field] = true;
    }
    m.field_of.push_back(field);
  }
  return m;
}

void write_file(const std::string& to, const DbfHeader& h,
                const std::vector<std::string>& records) {
  std::string name = drive_name(to, 'A');
  struct stat st;
  if (stat(platform::host_path(name).c_str(), &st) == 0)
    throw Failure{to + ": exists; it is not overwritten"};
  WorkArea& wa = areas[area_primary];
  std::strncpy(wa.file_name, name.c_str(), file_name_size - 1);
  select_area(area_primary);
  try {
    create_data_file(area_primary, h);
    for (const std::string& rec : records) {
      append_blank(area_primary);
      std::memcpy(record_bytes(wa), rec.data(), rec.size());
      record_changed(wa);
    }
    close_data_file(area_primary);
  } catch (const NumberedError& e) {
    try {
      close_data_file(area_primary);
    } catch (const NumberedError&) {
    }
    platform::file_delete(name);
    throw Failure{to + ": " + engine_message(e.number, e.text)};
  }
}

}  // namespace

int command_import(const std::vector<std::string>& args) {
  std::string csv, structure, to;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Failure{a + " needs a value"};
      return args[++i];
    };
    if (a == "--structure")
      structure = value();
    else if (a == "--to")
      to = value();
    else if (csv.empty() && (a == "-" || a[0] != '-'))
      csv = a;
    else
      throw Failure{"import: unexpected argument " + a};
  }
  if (csv.empty() || structure.empty() || to.empty())
    throw Failure{"import needs FILE.CSV --structure FILE.DBF --to NEW.DBF"};

  open_data(structure, false);
  DbfHeader h;
  const DbfHeader& given = areas[area_primary].header;
  if (is_structure_file(given)) {
    try {
      structure_from_file(area_primary, h);
    } catch (const NumberedError& e) {
      throw Failure{structure + ": " + engine_message(e.number, e.text)};
    }
  } else {
    build_header(h, given.fields, field_count(given));
  }
  close_data();

  std::string text;
  if (!read_all(csv, text)) throw Failure{csv + ": cannot be read"};
  std::vector<Row> rows;
  size_t bad_row = 0;
  if (!parse_csv(text, rows, bad_row))
    throw Failure{csv + ": row " + std::to_string(bad_row) + ": a quote is never closed"};
  if (rows.empty()) throw Failure{csv + ": no header row"};
  if (rows.size() - 1 > static_cast<size_t>(dbf_max_records))
    throw Failure{csv + ": more than 65,534 rows"};

  std::vector<std::string> errors;
  Mapping m = map_columns(rows[0], h, errors);
  const int length = record_length(h);
  std::vector<std::string> records;
  records.reserve(rows.size() - 1);
  std::string rec(static_cast<size_t>(length), ' ');
  for (size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const std::string at = "row " + std::to_string(r + 1);
    if (row.size() != rows[0].size()) {
      errors.push_back(at + ": " + std::to_string(row.size()) + " values for " +
                       std::to_string(rows[0].size()) + " columns");
      continue;
    }
    rec.assign(static_cast<size_t>(length), ' ');
    for (size_t c = 0; c < row.size(); ++c) {
      if (static_cast<int>(c) == m.deleted_column) {
        int truth = parse_logical(row[c]);
        if (truth < 0)
          errors.push_back(at + ", column _deleted: not a logical value: \"" + row[c] + "\"");
        else if (truth == 1)
          rec[0] = static_cast<char>(dbf_deleted);
        continue;
      }
      const int i = m.field_of[c];
      if (i < 0) continue;
      const FieldDescriptor& f = h.fields[i];
      std::string why = fill_field(row[c], f, &rec[static_cast<size_t>(field_offset(h, i))]);
      if (!why.empty()) errors.push_back(at + ", column " + field_name(f) + ": " + why);
    }
    records.push_back(rec);
  }
  if (!errors.empty()) {
    for (size_t i = 0; i < errors.size() && i < static_cast<size_t>(error_limit); ++i)
      std::fprintf(stderr, "movadb: %s: %s\n", csv.c_str(), errors[i].c_str());
    if (errors.size() > static_cast<size_t>(error_limit))
      std::fprintf(stderr, "movadb: %s: ... %zu more errors not shown\n", csv.c_str(),
                   errors.size() - error_limit);
    std::fprintf(stderr, "movadb: %s not written\n", to.c_str());
    return status_problems;
  }
  write_file(to, h, records);
  return status_ok;
}

}  // namespace movadb
