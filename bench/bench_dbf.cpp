// Records per second of the data file engine against SQLite on the same
// machine, in the same run.
//
// Work: a new file with three fields (NAME C 20, QTY N 6, PRICE N 10,2); 65,534
// records appended, each given its three fields by REPLACE; closed; opened
// again and scanned from the top with SKIP, summing PRICE with the decimal
// arithmetic. The same work is then given to the sqlite3 command in one
// transaction (an INSERT of a blank row and an UPDATE of the three columns
// per record, and, for reference, one INSERT with the three values), and a
// SELECT sum(price). The time of starting an empty sqlite3 is subtracted.
//
// usage: bench_dbf [FOLDER]   (default: a new folder under /tmp)
// No assertions beyond a check of the sum; it prints what it measured.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "database/dbf.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/files.h"
#include "startup/start.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int record_total = 65534;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void store(const char* field) {
  vstack.operand_a = pop_value();
  if (!replace_field(area_primary, field)) {
    std::fprintf(stderr, "REPLACE %s failed\n", field);
    std::exit(1);
  }
}

void make_file() {
  FieldDescriptor f[3] = {};
  std::strcpy(f[0].name, "NAME");
  f[0].type = 'C';
  f[0].length = 20;
  std::strcpy(f[1].name, "QTY");
  f[1].type = 'N';
  f[1].length = 6;
  std::strcpy(f[2].name, "PRICE");
  f[2].type = 'N';
  f[2].length = 10;
  f[2].decimals = 2;
  DbfHeader h;
  build_header(h, f, 3);
  std::strcpy(areas[area_primary].file_name, "A:BENCH.DBF");
  create_data_file(area_primary, h);
  close_data_file(area_primary);
}

double append_records() {
  auto t = Clock::now();
  open_data_file(area_primary);
  char text[32];
  for (int i = 1; i <= record_total; ++i) {
    append_blank(area_primary);
    reset_value_stack();
    std::snprintf(text, sizeof text, "Item %d", i);
    push_character(text);
    store("NAME");
    push_integer(static_cast<unsigned>(i % 1000));
    store("QTY");
    // A number as a field would hold it (text form).
    std::snprintf(text, sizeof text, "%d.25", i);
    push_byte(0x4E);
    push_text(text);
    store("PRICE");
  }
  close_data_file(area_primary);
  return seconds_since(t);
}

double scan_records(std::string& sum, uint32_t& reads) {
  auto t = Clock::now();
  open_data_file(area_primary);
  go_top();
  reset_value_stack();
  push_integer(0);
  WorkArea& wa = areas[area_primary];
  while (!wa.at_eof) {
    fetch_field(area_primary, "PRICE");
    vstack.operand_b = pop_value();
    vstack.operand_a = pop_value();
    load_operand(0);
    load_operand(1);
    push_byte(0xCE);
    add_numbers();
    skip_records(1);
  }
  reads = wa.window_reads;
  vstack.operand_a = pop_value();
  char text[digit_buffer_size + 3];
  number_text(text);
  sum = text;
  close_data_file(area_primary);
  return seconds_since(t);
}

double run_sqlite(const fs::path& dir, const std::string& script) {
  fs::path sql = dir / "bench.sql";
  std::FILE* f = std::fopen(sql.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::string cmd = "sqlite3 '" + (dir / "bench.db").string() + "' < '" + sql.string() + "'";
  auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "sqlite3 failed (is it installed?)\n");
    std::exit(1);
  }
  return seconds_since(t);
}

std::string sqlite_append(bool with_updates) {
  std::string s = "CREATE TABLE t(name TEXT, qty INTEGER, price NUMERIC);\nBEGIN;\n";
  char line[200];
  for (int i = 1; i <= record_total; ++i) {
    if (with_updates)
      std::snprintf(
          line, sizeof line,
          "INSERT INTO t DEFAULT VALUES;\n"
          "UPDATE t SET name='Item %d', qty=%d, price=%d.25 WHERE rowid=last_insert_rowid();\n",
          i, i % 1000, i);
    else
      std::snprintf(line, sizeof line, "INSERT INTO t VALUES('Item %d', %d, %d.25);\n", i, i % 1000,
                    i);
    s += line;
  }
  return s + "COMMIT;\n";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1])
                          : fs::temp_directory_path() / ("bench_dbf_" + std::to_string(getpid()));
  fs::create_directories(dir);
  platform::map_drive('A', dir.string() + "/");
  platform::set_current_drive('A');
  platform::set_current_drive('A');
  std::strcpy(output.system_date, "07/04/86");
  reset_work_areas();
  reset_value_stack();

  std::string sum;
  uint32_t reads = 0;
  double append_s = 0, scan_s = 0;
  try {
    make_file();
    append_s = append_records();
    scan_s = scan_records(sum, reads);
  } catch (const NumberedError& e) {
    std::fprintf(stderr, "error %d %s\n", e.number, e.text.c_str());
    return 1;
  }
  // sum of i + 0.25 for i = 1 .. n
  unsigned long long whole = 1ull * record_total * (record_total + 1) / 2 + record_total / 4;
  std::string expect = std::to_string(whole) + (record_total % 4 == 2 ? ".50" : ".00");
  uintmax_t file_bytes = fs::file_size(dir / "BENCH.DBF");
  uintmax_t blocks = (file_bytes - 512) / 512;  // blocks after block 0

  double base = run_sqlite(dir, "");
  fs::remove(dir / "bench.db");
  double sql_upd = run_sqlite(dir, sqlite_append(true)) - base;
  double sql_scan = run_sqlite(dir, "SELECT sum(price) FROM t;\n") - base;
  fs::remove(dir / "bench.db");
  double sql_ins = run_sqlite(dir, sqlite_append(false)) - base;

  auto rate = [](double s) { return s > 0 ? record_total / s : 0.0; };
  std::printf("records: %d, file %ju bytes, sum %s (%s)\n", record_total, file_bytes, sum.c_str(),
              sum == expect ? "right" : ("WRONG, expected " + expect).c_str());
  std::printf("scan reads: %u windows for %ju blocks (one per %.2f blocks)\n", reads, blocks,
              reads ? double(blocks) / reads : 0.0);
  std::printf("%-44s %10.0f records/s\n", "dbf: append + 3 REPLACE", rate(append_s));
  std::printf("%-44s %10.0f records/s  (dbf / sqlite = %.2f)\n",
              "sqlite: INSERT + UPDATE of 3 columns", rate(sql_upd),
              rate(append_s) / rate(sql_upd));
  std::printf("%-44s %10.0f records/s  (dbf / sqlite = %.2f)\n", "sqlite: INSERT with 3 values",
              rate(sql_ins), rate(append_s) / rate(sql_ins));
  std::printf("%-44s %10.0f records/s\n", "dbf: scan summing PRICE", rate(scan_s));
  std::printf("%-44s %10.0f records/s  (dbf / sqlite = %.2f)\n", "sqlite: SELECT sum(price)",
              rate(sql_scan), rate(scan_s) / rate(sql_scan));
  std::printf("(sqlite3 start-up of %.3f s subtracted)\n", base);
  // Lines for scripts/bench.sh (bench/README.md).
  std::printf(
      "RESULT\t65,534 APPEND BLANKs with 3 REPLACEs inside the engine\t%.6f\t"
      "sqlite3 INSERT + UPDATE\t%.6f\ts\n",
      append_s, sql_upd);
  std::printf(
      "RESULT\t65,534 APPEND BLANKs with 3 REPLACEs inside the engine\t%.6f\t"
      "sqlite3 INSERT of 3 values\t%.6f\ts\n",
      append_s, sql_ins);
  if (argc <= 1) fs::remove_all(dir);
  return sum == expect ? 0 : 1;
}
