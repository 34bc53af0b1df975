// Command-line options of the run-time executable.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

struct Options {
  std::vector<std::string> positional;  // [0] is the executable; [1] the prefix, if any
  std::string keys;                     // key script file, "-" for standard input
  std::string transcript;               // default: standard output when headless
  std::string screen;                   // shown page written here at the end
  std::string attributes;               // shown page's attributes and cursor written here
  std::string printer;                  // printer device file, or "|COMMAND"
  bool printer_utf8 = false;            // printer bytes 0x80-0xFF as UTF-8
  bool printer_whole_run = false;       // one run of the printer command for every job
  std::vector<std::pair<char, std::string>> drives;
  char default_drive = 'A';
  bool has_today = false, has_now = false;
  platform::Date today;
  platform::TimeOfDay now;
  bool help = false;
  bool version = false;
};

bool parse_options(int argc, char** argv, Options& opt, std::string& error);
std::string usage_text();
