// movadb: checks, exports, imports, shows and reindexes dBASE II data and
// index files with the run-time's own engine. See movadb.h for the exit
// statuses and docs/man/movadb.1 for the manual.
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "movadb.h"
#include "platform/command_line.h"

namespace {

constexpr cli::Option export_options[] = {
    {"csv", 0, "OUT", "write CSV to OUT (- for standard output)"},
    {"json", 0, "OUT", "write a JSON array of objects to OUT (- for standard output)"},
    {"sqlite", 0, "OUT.db", "write an SQLite table into the database OUT.db"},
    {"table", 0, "NAME", "the SQLite table (default: the data file's base name)"},
    {"fields", 0, "A,B,...", "these fields only, in this order (default: all)"},
    {"deleted", 0, "HOW",
     "column: every record, deletion mark in a first column\n"
     "_deleted (default); omit: deleted records left out, no\n"
     "column; keep: every record, no column"},
    {"delimiter", 0, "C", "CSV field separator: one character or \"tab\" (default ,)"},
    {"line-end", 0, "crlf|lf", "CSV line end (default crlf, as RFC 4180)"},
    {"decimals", 0, "real|text",
     "SQLite: numbers with decimals as REAL (default) or as\n"
     "their exact text with every decimal (\"6.000\")"},
    {"append", 0, nullptr, "add to an existing CSV file (no second header) or SQLite table"},
    {"replace", 0, nullptr,
     "replace an existing SQLite table (a CSV or JSON file is\n"
     "always written anew unless --append)"},
};

constexpr cli::Option import_options[] = {
    {"structure", 0, "FILE.DBF", "the structure: a data file, or a structure file"},
    {"to", 0, "NEW.DBF", "the data file written (must not exist)"},
    {"format", 0, "csv|json",
     "the input's form (default: json for a name ending .json,\n"
     "else csv)"},
};

constexpr cli::Option show_options[] = {
    {"all", 0, nullptr, "every record (default: the first 20)"},
};

struct Command {
  const char* name;
  std::span<const cli::Option> options;
  int (*run)(const movadb::Args&);
};

const Command commands[] = {
    {"check", {}, movadb::command_check},
    {"export", export_options, movadb::command_export},
    {"import", import_options, movadb::command_import},
    {"show", show_options, movadb::command_show},
    {"reindex", {}, movadb::command_reindex},
    {"info", {}, movadb::command_info},
};

std::string usage_text() {
  return std::string(
             "usage: movadb check FILE.DBF [INDEX.NDX ...]\n"
             "       movadb export FILE.DBF (--csv OUT | --json OUT | --sqlite OUT.db) [options]\n"
             "       movadb import IN.CSV|IN.json|- --structure FILE.DBF --to NEW.DBF [--format "
             "F]\n"
             "       movadb show FILE.DBF [RECNO | --all]\n"
             "       movadb reindex FILE.DBF INDEX.NDX\n"
             "       movadb info FILE.DBF\n"
             "       movadb --help | --version\n"
             "Looks after dBASE II data (.DBF) and index (.NDX) files.\n"
             "  check    report every problem of a data file and its indexes (never writes)\n"
             "  export   the records as CSV, JSON or an SQLite table\n"
             "  import   CSV rows or JSON objects into a new data file with the structure of\n"
             "           an existing one or of a structure file (COPY STRUCTURE EXTENDED);\n"
             "           - reads standard input\n"
             "  show     records as a table (one record by its number, or all)\n"
             "  reindex  rebuild an index from its own key expression\n"
             "  info     the structure as DISPLAY STRUCTURE shows it\n"
             "Options of export:\n") +
         cli::option_help(export_options) + "Options of import:\n" +
         cli::option_help(import_options) + "Options of show:\n" + cli::option_help(show_options) +
         "Options of every command:\n"
         "  -h, --help              this text\n"
         "      --version           the version of movadb\n"
         "  --                      ends the options (a file name that starts with '-')\n"
         "Exit status: 0 done (check: no problems), 1 problems found or values that do\n"
         "not fit, 2 a file cannot be read or written, or bad usage.\n";
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "movadb: %s (movadb --help lists the commands and options)\n",
               message.c_str());
  return movadb::status_failed;
}

// --help and --version anywhere before "--", whatever the command.
bool asks_for(const std::vector<std::string>& words, const char* a, const char* b) {
  for (const std::string& w : words) {
    if (w == "--") return false;
    if (w == a || w == b) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (asks_for(words, "--help", "-h")) {
    std::fputs(usage_text().c_str(), stdout);
    return movadb::status_ok;
  }
  if (asks_for(words, "--version", "--version")) {
    std::fputs(cli::version_line("movadb").c_str(), stdout);
    return movadb::status_ok;
  }
  if (words.empty()) return usage_error("no command given");
  const std::string name = words[0];
  const Command* command = nullptr;
  for (const Command& c : commands)
    if (name == c.name) command = &c;
  if (command == nullptr) return usage_error("unknown command " + name);
  words.erase(words.begin());
  movadb::Args args;
  std::string error;
  if (!cli::parse(words, command->options, args, error)) return usage_error(name + ": " + error);
  try {
    movadb::set_up_engine();
    return command->run(args);
  } catch (const movadb::Failure& f) {
    std::fprintf(stderr, "movadb: %s\n", f.message.c_str());
  } catch (const NumberedError& e) {
    std::fprintf(stderr, "movadb: %s\n", movadb::engine_message(e.number, e.text).c_str());
  }
  return movadb::status_failed;
}
