// movadb export FILE.DBF --csv OUT | --json OUT | --sqlite OUT.db [options]
//
// Every record in file order, deleted ones too, with the deletion mark as
// the first column "_deleted" (no field name can start with "_"); by option
// deleted records are left out (--deleted omit) or kept without the column
// (--deleted keep), and only some fields are written in an order of the
// user's (--fields). Text is converted from code page 437 to UTF-8 with
// trailing blanks cut; a numeric field is written as the number it holds
// with its decimals ("12.50"), a blank one as empty (CSV) or null; a logical
// field as true or false, blank or "?" as empty or null. A numeric field
// that holds no number (the asterisks of an overflow) is written as its
// text, so that nothing is lost (check reports it).
//
// CSV: a header row of the column names, then one row per record, fields
// quoted when they hold the delimiter, a quote or a line end; lines end in
// CR LF (RFC 4180) or LF by option. --append adds rows to an existing file
// without a second header. JSON: an array of objects, one per record, keys
// in field order. SQLite: one table (default: the data file's base name)
// written in one transaction; column types C -> TEXT, N -> INTEGER (no
// decimals), REAL or, by option, TEXT with every decimal kept, L -> BOOLEAN;
// an existing table is an error unless --append or --replace says what to
// do with it. "-" writes CSV or JSON to standard output.
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "database/workarea.h"
#include "movadb.h"

namespace movadb {
namespace {

enum class Format { csv, json, sqlite };

struct Column {
  std::string name;
  char type;
  int offset, length, decimals;
};

enum class Deleted { column, omit, keep };

struct Settings {
  Format format = Format::csv;
  std::string data, out, table;
  std::vector<std::string> fields;
  Deleted deleted = Deleted::column;
  char delimiter = ',';
  const char* line_end = "\r\n";
  bool decimals_as_text = false;
  bool append = false, replace = false;
};

std::vector<Column> columns_of(const DbfHeader& h) {
  std::vector<Column> cols;
  int offset = 1;
  for (int i = 0; i < field_count(h); ++i) {
    const FieldDescriptor& f = h.fields[i];
    std::string name(f.name, strnlen(f.name, sizeof f.name));
    cols.push_back(
        {field_utf8(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size())),
         static_cast<char>(f.type), offset, f.length, f.decimals});
    offset += f.length;
  }
  return cols;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The columns --fields names, in its order; all of them without it.
std::vector<Column> chosen_columns(const std::vector<Column>& all, const Settings& s) {
  if (s.fields.empty()) return all;
  std::vector<Column> chosen;
  for (const std::string& name : s.fields) {
    const Column* found = nullptr;
    for (const Column& c : all)
      if (upper(c.name) == upper(name)) found = &c;
    if (found == nullptr) throw Failure{s.data + ": no field " + name};
    chosen.push_back(*found);
  }
  return chosen;
}

// One field's value in a neutral form: kind 'S' text, 'N' number text,
// 'B' boolean ("1"/"0"), '0' null.
struct Value {
  char kind;
  std::string text;
};

Value value_of(const Column& c, const uint8_t* rec) {
  const uint8_t* p = rec + c.offset;
  if (c.type == 'N') {
    std::string number;
    if (!field_number(p, c.length, number)) return {'S', field_utf8(p, c.length)};
    if (number.empty()) return {'0', ""};
    return {'N', number};
  }
  if (c.type == 'L') {
    int truth = field_logical(p[0]);
    if (truth < 0) return {'0', ""};
    return {'B', truth ? "1" : "0"};
  }
  return {'S', field_utf8(p, c.length)};
}

// ---- text outputs ----

struct Out {
  std::FILE* f;
  bool own;
  ~Out() {
    if (own && f) std::fclose(f);
  }
};

std::string csv_field(const std::string& s, char delimiter) {
  if (s.find_first_of("\"\r\n") == std::string::npos && s.find(delimiter) == std::string::npos)
    return s;
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}

std::string json_string(const std::string& s) {
  std::string q = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      q += '\\';
      q += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", ch);
      q += esc;
    } else {
      q += static_cast<char>(ch);
    }
  }
  return q + "\"";
}

std::string csv_value(const Value& v, char delimiter) {
  if (v.kind == 'B') return v.text == "1" ? "true" : "false";
  return csv_field(v.text, delimiter);
}

std::string json_value(const Value& v) {
  switch (v.kind) {
    case '0':
      return "null";
    case 'N':
      return v.text;
    case 'B':
      return v.text == "1" ? "true" : "false";
    default:
      return json_string(v.text);
  }
}

bool file_has_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool has = std::fgetc(f) != EOF;
  std::fclose(f);
  return has;
}

// The records written, in file order: deleted ones left out by --deleted omit.
template <typename Write>
void for_each_record(const Settings& s, Write write) {
  WorkArea& wa = areas[area_primary];
  const uint32_t count = record_count(wa.header);
  for (uint32_t n = 1; n <= count; ++n) {
    position_record(area_primary, n);
    const uint8_t* rec = record_bytes(wa);
    const bool deleted = rec[0] == dbf_deleted;
    if (deleted && s.deleted == Deleted::omit) continue;
    write(rec, deleted);
  }
}

void write_text(const Settings& s, const std::vector<Column>& cols) {
  const std::string& path = s.out;
  const bool header = !(s.append && file_has_bytes(path));
  const char* mode = s.append ? "ab" : "wb";
  Out out{path == "-" ? stdout : std::fopen(path.c_str(), mode), path != "-"};
  if (!out.f) throw Failure{"cannot create " + path + ": " + errno_text(errno)};
  const bool mark_column = s.deleted == Deleted::column;
  std::string line;
  if (s.format == Format::csv) {
    if (header) {
      std::string sep;
      line.clear();
      if (mark_column) line = "_deleted", sep = std::string(1, s.delimiter);
      for (const Column& c : cols) {
        line += sep + csv_field(c.name, s.delimiter);
        sep = std::string(1, s.delimiter);
      }
      line += s.line_end;
      std::fputs(line.c_str(), out.f);
    }
  } else {
    std::fputs("[", out.f);
  }
  bool first = true;
  for_each_record(s, [&](const uint8_t* rec, bool deleted) {
    if (s.format == Format::csv) {
      std::string sep;
      line.clear();
      if (mark_column) line = deleted ? "true" : "false", sep = std::string(1, s.delimiter);
      for (const Column& c : cols) {
        line += sep + csv_value(value_of(c, rec), s.delimiter);
        sep = std::string(1, s.delimiter);
      }
      line += s.line_end;
    } else {
      line = first ? "\n{" : ",\n{";
      std::string sep;
      if (mark_column) {
        line += std::string("\"_deleted\": ") + (deleted ? "true" : "false");
        sep = ", ";
      }
      for (const Column& c : cols) {
        line += sep + json_string(c.name) + ": " + json_value(value_of(c, rec));
        sep = ", ";
      }
      line += "}";
    }
    first = false;
    std::fwrite(line.data(), 1, line.size(), out.f);
  });
  if (s.format == Format::json) std::fputs("\n]\n", out.f);
  if (std::fflush(out.f) != 0 || std::ferror(out.f)) throw Failure{path + ": write failed"};
  if (out.own) {
    int rc = std::fclose(out.f);
    out.f = nullptr;
    if (rc != 0) throw Failure{path + ": write failed"};
  }
}

// ---- SQLite ----

std::string sql_name(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}

std::string sql_type(const Column& c, const Settings& s) {
  if (c.type == 'N') return c.decimals == 0 ? "INTEGER" : s.decimals_as_text ? "TEXT" : "REAL";
  if (c.type == 'L') return "BOOLEAN";
  return "TEXT";
}

struct Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  ~Db() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  void exec(const std::string& sql, const std::string& path) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "failed";
      sqlite3_free(error);
      throw Failure{path + ": " + text};
    }
  }
};

void bind(sqlite3_stmt* s, int i, const Value& v) {
  switch (v.kind) {
    case '0':
      sqlite3_bind_null(s, i);
      break;
    case 'B':
      sqlite3_bind_int(s, i, v.text == "1");
      break;
    default:
      // Numbers go in as text: the column's affinity makes them numbers
      // without a detour through binary floating point on this side.
      sqlite3_bind_text(s, i, v.text.c_str(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
  }
}

bool table_exists(Db& d, const std::string& table) {
  sqlite3_stmt* q = nullptr;
  const char* sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";
  if (sqlite3_prepare_v2(d.db, sql, -1, &q, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  bool found = sqlite3_step(q) == SQLITE_ROW;
  sqlite3_finalize(q);
  return found;
}

void write_sqlite(const Settings& s, const std::vector<Column>& cols) {
  const std::string& path = s.out;
  const std::string table = s.table.empty() ? base_name(s.data) : s.table;
  if (path == "-") throw Failure{"--sqlite needs a file, not standard output"};
  Db d;
  if (sqlite3_open(path.c_str(), &d.db) != SQLITE_OK)
    throw Failure{"cannot open " + path + ": " + (d.db ? sqlite3_errmsg(d.db) : "out of memory")};
  d.exec("BEGIN", path);
  const bool exists = table_exists(d, table);
  if (exists && !s.append && !s.replace)
    throw Failure{path + ": table " + table +
                  " exists (--append adds to it, --replace writes it anew)"};
  if (exists && s.replace) d.exec("DROP TABLE " + sql_name(table), path);
  const bool mark_column = s.deleted == Deleted::column;
  std::string create = "CREATE TABLE " + sql_name(table) + " (";
  std::string insert = "INSERT INTO " + sql_name(table) + " (";
  std::string values = ") VALUES (", sep;
  if (mark_column) {
    create += "\"_deleted\" BOOLEAN NOT NULL";
    insert += "\"_deleted\"";
    values += "?";
    sep = ", ";
  }
  for (const Column& c : cols) {
    create += sep + sql_name(c.name) + " " + sql_type(c, s);
    insert += sep + sql_name(c.name);
    values += sep + "?";
    sep = ", ";
  }
  if (!exists || s.replace) d.exec(create + ")", path);
  if (sqlite3_prepare_v2(d.db, (insert + values + ")").c_str(), -1, &d.insert, nullptr) !=
      SQLITE_OK)
    throw Failure{path + ": " + sqlite3_errmsg(d.db)};
  const int first = mark_column ? 2 : 1;
  for_each_record(s, [&](const uint8_t* rec, bool deleted) {
    if (mark_column) sqlite3_bind_int(d.insert, 1, deleted);
    for (size_t i = 0; i < cols.size(); ++i)
      bind(d.insert, static_cast<int>(i) + first, value_of(cols[i], rec));
    if (sqlite3_step(d.insert) != SQLITE_DONE) throw Failure{path + ": " + sqlite3_errmsg(d.db)};
    sqlite3_reset(d.insert);
  });
  d.exec("COMMIT", path);
}

std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(start, comma - start);
    if (item.empty()) throw Failure{"--fields: an empty field name in \"" + list + "\""};
    items.push_back(item);
    start = comma + 1;
  }
  return items;
}

char delimiter_of(const std::string& v) {
  if (v == "tab" || v == "\\t" || v == "\t") return '\t';
  if (v.size() != 1 || v[0] == '"' || v[0] == '\r' || v[0] == '\n')
    throw Failure{"--delimiter expects one character other than a quote or line end, or tab"};
  return v[0];
}

Settings settings_of(const Args& args) {
  Settings s;
  int outputs = 0;
  std::string delimiter;
  for (const cli::Arg& a : args) {
    const std::string& v = a.value;
    if (a.is("csv") || a.is("json") || a.is("sqlite")) {
      s.format = a.is("csv") ? Format::csv : a.is("json") ? Format::json : Format::sqlite;
      s.out = v;
      ++outputs;
    } else if (a.is("table")) {
      s.table = v;
    } else if (a.is("fields")) {
      s.fields = split_list(v);
    } else if (a.is("deleted")) {
      if (v != "column" && v != "omit" && v != "keep")
        throw Failure{"--deleted expects column, omit or keep, not " + v};
      s.deleted = v == "column" ? Deleted::column : v == "omit" ? Deleted::omit : Deleted::keep;
    } else if (a.is("delimiter")) {
      delimiter = v;
      s.delimiter = delimiter_of(v);
    } else if (a.is("line-end")) {
      if (v != "crlf" && v != "lf") throw Failure{"--line-end expects crlf or lf, not " + v};
      s.line_end = v == "lf" ? "\n" : "\r\n";
    } else if (a.is("decimals")) {
      if (v != "real" && v != "text") throw Failure{"--decimals expects real or text, not " + v};
      s.decimals_as_text = v == "text";
    } else if (a.is("append")) {
      s.append = true;
    } else if (a.is("replace")) {
      s.replace = true;
    } else if (a.option == nullptr && s.data.empty()) {
      s.data = v;
    } else {
      throw Failure{"export: unexpected argument " + v};
    }
  }
  if (s.data.empty() || outputs != 1)
    throw Failure{"export needs a data file and one of --csv, --json, --sqlite"};
  if (!s.table.empty() && s.format != Format::sqlite) throw Failure{"--table goes with --sqlite"};
  if (s.append && s.replace) throw Failure{"--append and --replace exclude each other"};
  if (s.append && s.format == Format::json) throw Failure{"--append goes with --csv or --sqlite"};
  if (!delimiter.empty() && s.format != Format::csv) throw Failure{"--delimiter goes with --csv"};
  return s;
}

}  // namespace

int command_export(const Args& args) {
  const Settings s = settings_of(args);
  open_data(s.data, false);
  std::vector<Column> cols = chosen_columns(columns_of(areas[area_primary].header), s);
  if (s.format == Format::sqlite)
    write_sqlite(s, cols);
  else
    write_text(s, cols);
  close_data();
  return status_ok;
}

}  // namespace movadb
