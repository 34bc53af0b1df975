// The command-line convention of every executable of the project (the
// run-time, movac, movadb and mova-dasm), read in one place so that they
// cannot drift apart:
//   --name=VALUE and --name VALUE, -x VALUE and -xVALUE;
//   "--" ends the options (what follows is an operand even when it starts
//   with '-'); a lone "-" is an operand (standard input or output);
//   an option without its value, an unknown option and a value given to a
//   switch are errors that name the option.
// Nothing here depends on the rest of the run-time.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

struct Option {
  const char* name;   // long name without "--", e.g. "keys"
  char letter;        // short letter, 0 for none
  const char* value;  // the value's name in the help ("FILE"); nullptr for a switch
  const char* help;   // the help text; a '\n' starts a continuation line
};

// One item of the command line in order: an option with its value, or an
// operand (option == nullptr).
struct Arg {
  const Option* option = nullptr;
  std::string value;

  bool is(const char* name) const;
};

// Reads args (the program name left out) against options. False with error
// set ("option --keys needs a value (FILE)") when the line breaks the
// convention.
bool parse(std::span<const std::string> args, std::span<const Option> options,
           std::vector<Arg>& out, std::string& error);

// The options' lines of a --help text, one per option in the given order.
std::string option_help(std::span<const Option> options);

// "NAME VERSION\n": the same version string in every tool.
std::string version_line(const char* tool);

}  // namespace cli
