/*
 * Turns the command line into an Options record. parse_options seeds the positional list with the
 * executable name, has cli::parse split the remaining words against the options table, then passes
 * each option to take_option and keeps at most one PREFIX. take_option checks the values of
 * --drive, --default-drive, --today and --now, and fills in the error text when one is rejected.
 * usage_text builds the help from the same table, so --help lists the options in table order.
 */
#include "startup/options.h"

#include <cctype>
#include <cstdio>

#include "build_config.h"
#include "platform/ascii.h"
#include "platform/command_line.h"

namespace {

bool parse_date(const std::string& s, platform::Date& d) {
  int y, m, day;
  char tail;
  // The trailing %c only matches when text follows the day, which makes the count 4 and rejects
  // the date: "2024-01-05" gives 3, while "2024-01-05x" gives 4.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &day, &tail) != 3) return false;
  if (m < 1 || m > 12 || day < 1 || day > 31 || y < 0) return false;
  d = platform::Date{y, m, day};
  return true;
}

bool parse_time(const std::string& s, platform::TimeOfDay& t) {
  int h, m, sec;
  char tail;
  // Fewer fields also fail the count test: "12:30" gives 2 and is rejected.
  if (std::sscanf(s.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &tail) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  t = platform::TimeOfDay{h, m, sec};
  return true;
}

bool is_drive_letter(const std::string& s) {
  return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]));
}

char upper(char c) {
  return ascii_upper(c);
}

// Every option of the run-time, in the order --help lists them.
constexpr cli::Option options[] = {
    {"keys", 0, "FILE", "key script (- for standard input); runs headless"},
    {"transcript", 0, "FILE", "record console output (headless default: standard output)"},
    {"screen", 0, "FILE", "write the shown screen page to FILE at the end"},
    {"attributes", 0, "FILE", "write the shown page's attributes and cursor to FILE at the end"},
    {"drive", 0, "X=DIR", "map drive letter X to directory DIR (repeatable)"},
    {"default-drive", 0, "X", "the current drive (default A)"},
    {"today", 0, "YYYY-MM-DD", "fix the system date"},
    {"now", 0, "HH:MM:SS", "fix the time of day"},
    {"printer", 0, "FILE",
     "printer output is appended to FILE (default PRINTER.PRN);\n"
     "'|COMMAND' pipes each print job to a new run of COMMAND\n"
     "(a job ends at EJECT, SET PRINT OFF and the end of the run:\n"
     "'|cat >> out.txt' keeps every job, '|cat > out.txt' the last)"},
    {"printer-whole-run", 0, nullptr,
     "with --printer '|COMMAND': one run of COMMAND takes every\n"
     "print job, from the first printed byte to the end of the run"},
    {"printer-utf8", 0, nullptr, "printer output as UTF-8 instead of code page 437 bytes"},
    {"version", 0, nullptr, "the version of this run-time"},
    {"help", 'h', nullptr, "this text"},
};

}  // namespace

std::string usage_text() {
  std::string n = build::program_name;
  return "usage: " + n +
         " [options] [--] [PREFIX]\n"
         "Runs the application " +
         n + ".OV1/" + n +
         ".OV2 found under PREFIX (a drive \"X:\" or a\n"
         "directory with its trailing '/'), else in the current directory, else under $QEL.\n" +
         cli::option_help(options) +
         "  --                      ends the options (a PREFIX that starts with '-')\n"
         "At the terminal, Ctrl-\\ ends the run at once (files closed, status 131) and\n"
         "Ctrl-] suspends it (fg resumes it); no program sees these two keys.\n"
         "With standard input not a terminal and no --keys, standard input is the key\n"
         "script. Exit status: 0 normal end, 1 error abort, 2 start-up failure or bad\n"
         "command line, 3 key script used up, 4 transcript or printer not writable,\n"
         "128+N ended by signal N.\n";
}

namespace {

// Each value option simply stores its text, so a later occurrence replaces an earlier one: "--keys
// a --keys b" keeps "b". --drive is the exception and appends a pair each time.
bool take_option(const cli::Arg& a, Options& opt, std::string& error) {
  const std::string& v = a.value;
  if (a.is("help")) {
    opt.help = true;
  } else if (a.is("version")) {
    opt.version = true;
  } else if (a.is("printer-utf8")) {
    opt.printer_utf8 = true;
  } else if (a.is("printer-whole-run")) {
    opt.printer_whole_run = true;
  } else if (a.is("keys")) {
    opt.keys = v;
  } else if (a.is("transcript")) {
    opt.transcript = v;
  } else if (a.is("screen")) {
    opt.screen = v;
  } else if (a.is("attributes")) {
    opt.attributes = v;
  } else if (a.is("printer")) {
    opt.printer = v;
  } else if (a.is("drive")) {
    // A value needs at least the letter, '=' and one character of directory: "c=/tmp" becomes
    // ('C', "/tmp"), while "c=" is refused.
    if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != '=') {
      error = "--drive expects X=DIR, not " + v;
      return false;
    }
    opt.drives.emplace_back(upper(v[0]), v.substr(2));
  } else if (a.is("default-drive")) {
    std::string letter = v;
    // The colon form is also accepted: "d:" is trimmed to "d" before the letter check.
    if (letter.size() == 2 && letter[1] == ':') letter.resize(1);
    if (!is_drive_letter(letter)) {
      error = "--default-drive expects a letter, not " + v;
      return false;
    }
    opt.default_drive = upper(letter[0]);
  } else if (a.is("today")) {
    if (!parse_date(v, opt.today)) {
      error = "--today expects YYYY-MM-DD, not " + v;
      return false;
    }
    opt.has_today = true;
  } else if (a.is("now")) {
    if (!parse_time(v, opt.now)) {
      error = "--now expects HH:MM:SS, not " + v;
      return false;
    }
    opt.has_now = true;
  }
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& opt, std::string& error) {
  // When argc is 0, positional[0] falls back to the build's program name. In every case positional
  // holds the executable first, so a size of 2 means a PREFIX has already been taken.
  opt.positional.push_back(argc > 0 ? argv[0] : build::program_name);
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<cli::Arg> args;
  if (!cli::parse(words, options, args, error)) return false;
  for (const cli::Arg& a : args) {
    if (a.option != nullptr) {
      if (!take_option(a, opt, error)) return false;
    } else if (opt.positional.size() >= 2) {
      error = "unexpected argument " + a.value + " (only one PREFIX is taken)";
      return false;
    } else {
      opt.positional.push_back(a.value);
    }
  }
  return true;
}
