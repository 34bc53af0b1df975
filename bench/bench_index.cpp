// INDEX ON and FIND against SQLite on the same machine, in the same run.
//
// Work: a data file of 65,534 records (KEY C 10 of random capitals, DATA C 20)
// is written; INDEX ON KEY builds its index through the B+-tree; then 10,000
// FINDs of keys that exist, each checked. SQLite gets the same rows in a table
// (loaded in one transaction, not timed), then CREATE INDEX on the key column
// and 10,000 lookups of the same keys through a prepared statement. Both work
// on files in the same folder with the operating system's caches warm.
//
// Also reported: the 512-byte page reads and writes of the index file per
// insertion during the build, and per FIND.
//
// usage: bench_index [FOLDER]   (default: a new folder under /tmp)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "database/indexing.h"
#include "database/ndx.h"
#include "database/workarea.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "startup/start.h"
#include "values/stack.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 65,534 fits in the two header bytes written at 1 and 2, so the record count needs no third byte.
constexpr int record_total = 65534;
constexpr int find_total = 10000;
constexpr int key_width = 10;
constexpr int data_width = 20;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_index: %s\n", what.c_str());
  std::exit(1);
}

// The seed is fixed, so every run indexes and probes the same keys. Duplicate keys are possible,
// though rare among 26^10 choices.
std::vector<std::string> make_keys() {
  std::mt19937 rng(20240613);
  std::vector<std::string> keys(record_total);
  for (std::string& k : keys) {
    k.resize(key_width);
    for (char& c : k) c = static_cast<char>('A' + rng() % 26);
  }
  return keys;
}

// Builds the data file's image in memory and writes it in one piece. The header gives a version
// byte of 2, a little-endian record count at 1 and 2, and the record length (1 + 10 + 20 = 31) at
// 6. Each 16-byte field descriptor holds the name at +0, the type at +11 and the width at +12. A
// 0x0D byte at 40 ends the descriptors. Records begin at byte 521.
void write_data_file(const fs::path& path, const std::vector<std::string>& keys) {
  const int length = 1 + key_width + data_width;
  std::vector<uint8_t> b(521, 0);
  b[0] = 2;
  b[1] = record_total & 0xFF;
  b[2] = record_total >> 8;
  b[6] = length;
  std::strcpy(reinterpret_cast<char*>(&b[8]), "KEY");
  b[8 + 11] = 'C';
  b[8 + 12] = key_width;
  std::strcpy(reinterpret_cast<char*>(&b[24]), "DATA");
  b[24 + 11] = 'C';
  b[24 + 12] = data_width;
  b[40] = 0x0D;
  for (int r = 0; r < record_total; ++r) {
    // A space as the first byte marks the record as not deleted.
    b.push_back(' ');
    b.insert(b.end(), keys[r].begin(), keys[r].end());
    char data[data_width + 1];
    // "record " is 7 characters and the number is padded to 13, which fills the 20-byte field
    // exactly. Only those 20 bytes are copied, not snprintf's terminator.
    std::snprintf(data, sizeof data, "record %-13d", r + 1);
    b.insert(b.end(), data, data + data_width);
  }
  // One 0x1A marks the end of the records. More 0x1A bytes then pad the file to a whole number of
  // 512-byte blocks.
  b.push_back(0x1A);
  while (b.size() % 512) b.push_back(0x1A);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// SQLITE_DONE and SQLITE_ROW both pass because the same check wraps exec, prepare and step.
void check_sqlite(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1])
                          : fs::temp_directory_path() / ("bench_index_" + std::to_string(getpid()));
  fs::create_directories(dir);
  platform::map_drive('A', dir.string() + "/");
  platform::set_current_drive('A');
  platform::set_current_drive('A');
  platform::install_console(platform::make_headless_console({}));
  reset_work_areas();
  reset_value_stack();

  const std::vector<std::string> keys = make_keys();
  write_data_file(dir / "BENCH.DBF", keys);
  // The probes use their own seed, so they are independent of the key generator. Any record may be
  // probed more than once.
  std::mt19937 rng(7);
  std::vector<int> probes(find_total);
  for (int& p : probes) p = static_cast<int>(rng() % record_total);

  double index_on_s = 0, find_s = 0;
  NdxIoCounts build_io, find_io;
  try {
    select_area(0);
    std::strcpy(areas[0].file_name, "A:BENCH.DBF");
    open_data_file(0);
    go_top();

    // The page counters are cleared before each phase, so build_io and find_io each hold only that
    // phase's reads and writes.
    ndx_io = {};
    Clock::time_point t = Clock::now();
    reset_value_stack();
    // The key expression is pushed first and the index name second. The name "bench" is why
    // BENCH.NDX is measured below.
    push_character("key");
    push_character("bench");
    op_index_on();
    index_on_s = seconds_since(t);
    build_io = ndx_io;

    ndx_io = {};
    t = Clock::now();
    for (int p : probes) {
      reset_value_stack();
      push_character(keys[p].c_str());
      op_find();
      const WorkArea& wa = current();
      // A record number of 0 means FIND failed. Otherwise the current record's key, just after its
      // deletion byte, must equal the probe. Because the check compares the text, a duplicate key
      // in another record also passes.
      if (wa.record_number == 0 ||
          std::memcmp(wa.window + wa.record_pos + 1, keys[p].data(), key_width) != 0)
        fail("FIND " + keys[p] + " found the wrong record");
    }
    find_s = seconds_since(t);
    find_io = ndx_io;
    close_all_databases();
  } catch (const NumberedError& e) {
    fail("error " + std::to_string(e.number) + " " + e.text);
  }

  // SQLite with the same rows.
  sqlite3* db = nullptr;
  fs::path db_path = dir / "bench.sqlite";
  // Any database left from an earlier run in this folder is removed, so CREATE TABLE starts on an
  // empty file.
  fs::remove(db_path);
  if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
  check_sqlite(sqlite3_exec(db, "CREATE TABLE t(k TEXT, d TEXT)", nullptr, nullptr, nullptr), db,
               "create");
  check_sqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check_sqlite(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr), db,
               "prepare");
  // The rows are loaded in one transaction and not timed, so only CREATE INDEX and the lookups are
  // compared.
  for (int r = 0; r < record_total; ++r) {
    char data[32];
    std::snprintf(data, sizeof data, "record %d", r + 1);
    // The key can be bound SQLITE_STATIC because `keys` outlives each step. The data text is bound
    // SQLITE_TRANSIENT because `data` is rewritten on the next pass.
    sqlite3_bind_text(ins, 1, keys[r].c_str(), key_width, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, data, -1, SQLITE_TRANSIENT);
    check_sqlite(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check_sqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  Clock::time_point t = Clock::now();
  check_sqlite(sqlite3_exec(db, "CREATE INDEX tk ON t(k)", nullptr, nullptr, nullptr), db,
               "create index");
  double sqlite_index_s = seconds_since(t);

  sqlite3_stmt* q = nullptr;
  // LIMIT 1 returns a single row per key, with duplicates ordered by rowid. The statement is
  // prepared once before the timer starts, so the lookups exclude parsing.
  check_sqlite(sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE k = ? ORDER BY k, rowid LIMIT 1",
                                  -1, &q, nullptr),
               db, "prepare");
  t = Clock::now();
  for (int p : probes) {
    sqlite3_bind_text(q, 1, keys[p].c_str(), key_width, SQLITE_STATIC);
    // The lookup only checks that a row came back; its rowid is not compared.
    if (sqlite3_step(q) != SQLITE_ROW) fail("sqlite lookup " + keys[p]);
    sqlite3_reset(q);
  }
  double sqlite_find_s = seconds_since(t);
  sqlite3_finalize(q);
  sqlite3_close(db);

  // A ratio above 1 means the engine took longer than SQLite.
  std::printf(
      "INDEX ON a 10-character key over %d records: %.3f s (SQLite CREATE INDEX %.3f s, "
      "ratio %.2f)\n",
      record_total, index_on_s, sqlite_index_s, index_on_s / sqlite_index_s);
  std::printf("%d FINDs: %.3f s (SQLite lookups %.3f s, ratio %.2f)\n", find_total, find_s,
              sqlite_find_s, find_s / sqlite_find_s);
  // Every record is inserted once during the build, so dividing by record_total gives the pages
  // per insertion.
  std::printf(
      "index pages per insertion while building: %.3f reads, %.3f writes "
      "(%llu reads, %llu writes in all)\n",
      double(build_io.reads) / record_total, double(build_io.writes) / record_total,
      static_cast<unsigned long long>(build_io.reads),
      static_cast<unsigned long long>(build_io.writes));
  std::printf("index pages per FIND: %.3f reads, %.3f writes\n", double(find_io.reads) / find_total,
              double(find_io.writes) / find_total);
  std::printf("index file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(dir / "BENCH.NDX")));
  // Lines for scripts/bench.sh (bench/README.md).
  std::printf(
      "RESULT\tINDEX ON inside the engine, 65,534 records\t%.6f\tSQLite CREATE INDEX\t%.6f\ts\n",
      index_on_s, sqlite_index_s);
  std::printf("RESULT\t%d FINDs inside the engine\t%.6f\tSQLite lookups\t%.6f\ts\n", find_total,
              find_s, sqlite_find_s);
  // The folder is removed only when this run created it, that is, when no FOLDER argument was
  // given.
  if (argc <= 1) fs::remove_all(dir);
  return 0;
}
