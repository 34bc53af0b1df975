#include "startup/options.h"

#include <cctype>
#include <cstdio>

#include "build_config.h"
#include "platform/ascii.h"

namespace {

bool parse_date(const std::string& s, platform::Date& d) {
  int y, m, day;
  char tail;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &day, &tail) != 3) return false;
  if (m < 1 || m > 12 || day < 1 || day > 31 || y < 0) return false;
  d = platform::Date{y, m, day};
  return true;
}

bool parse_time(const std::string& s, platform::TimeOfDay& t) {
  int h, m, sec;
  char tail;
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

}  // namespace

std::string usage_text() {
  std::string n = build::program_name;
  return "usage: " + n +
         " [options] [PREFIX]\n"
         "Runs the application " +
         n + ".OV1/" + n +
         ".OV2 found under PREFIX (a drive \"X:\" or a\n"
         "directory with its trailing '/'), else in the current directory, else under $QEL.\n"
         "  --keys FILE          key script (- for standard input); runs headless\n"
         "  --transcript FILE    record console output (headless default: standard output)\n"
         "  --screen FILE        write the shown screen page to FILE at the end\n"
         "  --drive X=DIR        map drive letter X to directory DIR (repeatable)\n"
         "  --default-drive X    the current drive (default A)\n"
         "  --today YYYY-MM-DD   fix the system date\n"
         "  --now HH:MM:SS       fix the time of day\n"
         "  --printer FILE       printer output is appended to FILE (default PRINTER.PRN)\n"
         "  --printer '|COMMAND' each print job is piped to COMMAND (a job ends at EJECT,\n"
         "                       SET PRINT OFF and the end of the run)\n"
         "  --printer-utf8       printer output as UTF-8 instead of code page 437 bytes\n"
         "  --version            the version of this run-time\n"
         "  --help               this text\n"
         "  --                   ends the options (a PREFIX that starts with '-')\n"
         "With standard input not a terminal and no --keys, standard input is the key\n"
         "script. Exit status: 0 normal end, 1 error abort, 2 start-up failure or bad\n"
         "command line, 3 key script used up, 4 transcript or printer not writable,\n"
         "128+N ended by signal N.\n";
}

bool parse_options(int argc, char** argv, Options& opt, std::string& error) {
  opt.positional.push_back(argc > 0 ? argv[0] : build::program_name);
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      if (opt.positional.size() >= 2) {
        error = "unexpected argument " + a + " (only one PREFIX is taken)";
        return false;
      }
      opt.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      opt.help = true;
    } else if (a == "--version") {
      opt.version = true;
    } else if (a == "--printer-utf8") {
      opt.printer_utf8 = true;
    } else if (a == "--keys") {
      if (!value(opt.keys)) return false;
    } else if (a == "--transcript") {
      if (!value(opt.transcript)) return false;
    } else if (a == "--screen") {
      if (!value(opt.screen)) return false;
    } else if (a == "--printer") {
      if (!value(opt.printer)) return false;
    } else if (a == "--drive") {
      if (!value(v)) return false;
      if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != '=') {
        error = "--drive expects X=DIR, not " + v;
        return false;
      }
      opt.drives.emplace_back(upper(v[0]), v.substr(2));
    } else if (a == "--default-drive") {
      if (!value(v)) return false;
      if (v.size() == 2 && v[1] == ':') v.resize(1);
      if (!is_drive_letter(v)) {
        error = "--default-drive expects a letter, not " + v;
        return false;
      }
      opt.default_drive = upper(v[0]);
    } else if (a == "--today") {
      if (!value(v)) return false;
      if (!parse_date(v, opt.today)) {
        error = "--today expects YYYY-MM-DD, not " + v;
        return false;
      }
      opt.has_today = true;
    } else if (a == "--now") {
      if (!value(v)) return false;
      if (!parse_time(v, opt.now)) {
        error = "--now expects HH:MM:SS, not " + v;
        return false;
      }
      opt.has_now = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}
