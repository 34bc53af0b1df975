// movadb export FILE.DBF --csv OUT | --json OUT | --sqlite OUT.db [--table NAME]
//
// Every record in file order, deleted ones too, with the deletion mark as
// the first column "_deleted" (no field name can start with "_"). Text is
// converted from code page 437 to UTF-8 with trailing blanks cut; a numeric
// field is written as the number it holds with its decimals ("12.50"), a
// blank one as empty (CSV) or null; a logical field as true or false, blank
// or "?" as empty or null. A numeric field that holds no number (the
// asterisks of an overflow) is written as its text, so that nothing is lost
// (check reports it).
//
// CSV: a header row of the column names, then one row per record, fields
// quoted when they hold a comma, a quote or a line end; lines end in CR LF
// (RFC 4180). JSON: an array of objects, one per record, keys in field order.
// SQLite: one table (default: the data file's base name) created in one
// transaction; column types C -> TEXT, N -> INTEGER (no decimals) or
// NUMERIC, L -> BOOLEAN; the table must not exist yet. "-" writes CSV or
// JSON to standard output.
#include <sqlite3.h>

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

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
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

std::string csv_value(const Value& v) {
  if (v.kind == 'B') return v.text == "1" ? "true" : "false";
  return csv_field(v.text);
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

void write_text(Format format, const std::string& path, const std::vector<Column>& cols) {
  Out out{path == "-" ? stdout : std::fopen(path.c_str(), "wb"), path != "-"};
  if (!out.f) throw Failure{path + ": cannot be created"};
  WorkArea& wa = areas[area_primary];
  const uint32_t count = record_count(wa.header);
  std::string line;
  if (format == Format::csv) {
    line = "_deleted";
    for (const Column& c : cols) line += "," + csv_field(c.name);
    std::fprintf(out.f, "%s\r\n", line.c_str());
  } else {
    std::fputs("[", out.f);
  }
  for (uint32_t n = 1; n <= count; ++n) {
    position_record(area_primary, n);
    const uint8_t* rec = record_bytes(wa);
    const bool deleted = rec[0] == dbf_deleted;
    if (format == Format::csv) {
      line = deleted ? "true" : "false";
      for (const Column& c : cols) line += "," + csv_value(value_of(c, rec));
      line += "\r\n";
    } else {
      line = n == 1 ? "\n{" : ",\n{";
      line += std::string("\"_deleted\": ") + (deleted ? "true" : "false");
      for (const Column& c : cols)
        line += ", " + json_string(c.name) + ": " + json_value(value_of(c, rec));
      line += "}";
    }
    std::fwrite(line.data(), 1, line.size(), out.f);
  }
  if (format == Format::json) std::fputs("\n]\n", out.f);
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

std::string sql_type(const Column& c) {
  if (c.type == 'N') return c.decimals == 0 ? "INTEGER" : "NUMERIC";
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

void write_sqlite(const std::string& path, const std::string& table,
                  const std::vector<Column>& cols) {
  if (path == "-") throw Failure{"--sqlite needs a file, not standard output"};
  Db d;
  if (sqlite3_open(path.c_str(), &d.db) != SQLITE_OK)
    throw Failure{path + ": " + (d.db ? sqlite3_errmsg(d.db) : "cannot be opened")};
  d.exec("BEGIN", path);
  std::string create = "CREATE TABLE " + sql_name(table) + " (\"_deleted\" BOOLEAN NOT NULL";
  std::string insert = "INSERT INTO " + sql_name(table) + " VALUES (?";
  for (const Column& c : cols) {
    create += ", " + sql_name(c.name) + " " + sql_type(c);
    insert += ", ?";
  }
  d.exec(create + ")", path);
  if (sqlite3_prepare_v2(d.db, (insert + ")").c_str(), -1, &d.insert, nullptr) != SQLITE_OK)
    throw Failure{path + ": " + sqlite3_errmsg(d.db)};
  WorkArea& wa = areas[area_primary];
  const uint32_t count = record_count(wa.header);
  for (uint32_t n = 1; n <= count; ++n) {
    position_record(area_primary, n);
    const uint8_t* rec = record_bytes(wa);
    sqlite3_bind_int(d.insert, 1, rec[0] == dbf_deleted);
    for (size_t i = 0; i < cols.size(); ++i)
      bind(d.insert, static_cast<int>(i) + 2, value_of(cols[i], rec));
    if (sqlite3_step(d.insert) != SQLITE_DONE) throw Failure{path + ": " + sqlite3_errmsg(d.db)};
    sqlite3_reset(d.insert);
  }
  d.exec("COMMIT", path);
}

}  // namespace

int command_export(const std::vector<std::string>& args) {
  std::string data, out, table;
  Format format = Format::csv;
  int outputs = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Failure{a + " needs a value"};
      return args[++i];
    };
    if (a == "--csv" || a == "--json" || a == "--sqlite") {
      format = a == "--csv" ? Format::csv : a == "--json" ? Format::json : Format::sqlite;
      out = value();
      ++outputs;
    } else if (a == "--table") {
      table = value();
    } else if (data.empty() && (a == "-" || a[0] != '-')) {
      data = a;
    } else {
      throw Failure{"export: unexpected argument " + a};
    }
  }
  if (data.empty() || outputs != 1)
    throw Failure{"export needs a data file and one of --csv, --json, --sqlite"};
  if (!table.empty() && format != Format::sqlite) throw Failure{"--table goes with --sqlite"};
  open_data(data, false);
  std::vector<Column> cols = columns_of(areas[area_primary].header);
  if (format == Format::sqlite)
    write_sqlite(out, table.empty() ? base_name(data) : table, cols);
  else
    write_text(format, out, cols);
  close_data();
  return status_ok;
}

}  // namespace movadb
