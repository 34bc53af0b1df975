// movadb: checks, exports, imports and reindexes dBASE II data and index
// files with the run-time's own engine. See movadb.h for the exit statuses
// and docs/movadb.1 for the manual.
#include <cstdio>
#include <string>
#include <vector>

#include "build_config.h"
#include "core/errors.h"
#include "movadb.h"

namespace {

const char usage[] =
    "usage: movadb check FILE.DBF [INDEX.NDX ...]\n"
    "       movadb export FILE.DBF --csv OUT | --json OUT | --sqlite OUT.db [--table NAME]\n"
    "       movadb import FILE.CSV --structure FILE.DBF --to NEW.DBF\n"
    "       movadb reindex FILE.DBF INDEX.NDX\n"
    "       movadb info FILE.DBF\n"
    "       movadb --help | --version\n"
    "Looks after dBASE II data (.DBF) and index (.NDX) files.\n"
    "  check    report every problem of a data file and its indexes (never writes)\n"
    "  export   every record, with its deletion mark, as CSV, JSON or an SQLite table\n"
    "           (OUT - is standard output for CSV and JSON)\n"
    "  import   CSV rows into a new data file with the structure of an existing one\n"
    "           or of a structure file (COPY STRUCTURE EXTENDED)\n"
    "  reindex  rebuild an index from its own key expression\n"
    "  info     the structure as DISPLAY STRUCTURE shows it\n"
    "Exit status: 0 done (check: no problems), 1 problems found or values that do\n"
    "not fit, 2 a file cannot be read or written, or bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments, the usage text goes to standard error and the status is 2. With --help it
  // goes to standard output and the status is 0.
  if (args.empty()) {
    std::fputs(usage, stderr);
    return movadb::status_failed;
  }
  // The command is copied, not referred to, because erase below removes args[0].
  const std::string command = args[0];
  if (command == "--help" || command == "-h") {
    std::fputs(usage, stdout);
    return movadb::status_ok;
  }
  if (command == "--version") {
    std::printf("movadb %s\n", build::version);
    return movadb::status_ok;
  }
  // From here on, args holds only the command's own operands.
  args.erase(args.begin());
  try {
    // Setting up the engine inside the try means its failures are reported the same way as a
    // command's.
    movadb::set_up_engine();
    if (command == "check") return movadb::command_check(args);
    if (command == "export") return movadb::command_export(args);
    if (command == "import") return movadb::command_import(args);
    if (command == "reindex") return movadb::command_reindex(args);
    if (command == "info") return movadb::command_info(args);
    // An unknown command is thrown so that it shares the message format and status 2.
    throw movadb::Failure{"unknown command " + command + " (movadb --help lists them)"};
  } catch (const movadb::Failure& f) {
    std::fprintf(stderr, "movadb: %s\n", f.message.c_str());
  } catch (const NumberedError& e) {
    // A numbered engine error that escapes a command is given the engine's own wording.
    std::fprintf(stderr, "movadb: %s\n", movadb::engine_message(e.number, e.text).c_str());
  }
  // Reached only after one of the catches, because every command returns its own status.
  return movadb::status_failed;
}
