/*
 * Reads a command line against a table of Option records, and renders the table's help lines and a
 * version line. parse makes one pass over the arguments, matching long names with find_long and
 * short letters with find_letter. A value is taken attached to its argument, or else from the next
 * argument, which is then consumed. option_help aligns every help text at one column.
 */
#include "platform/command_line.h"

#include <cstring>

#include "build_config.h"

namespace cli {
namespace {

const Option* find_long(std::span<const Option> options, std::string_view name) {
  for (const Option& o : options)
    if (name == o.name) return &o;
  return nullptr;
}

const Option* find_letter(std::span<const Option> options, char letter) {
  for (const Option& o : options)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

std::string shown_name(const Option& o) {
  return std::string("--") + o.name;
}

}  // namespace

bool Arg::is(const char* name) const {
  return option != nullptr && std::strcmp(option->name, name) == 0;
}

bool parse(std::span<const std::string> args, std::span<const Option> options,
           std::vector<Arg>& out, std::string& error) {
  out.clear();
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-", any argument not starting with '-' and every argument after "--" become
    // operands, kept in their place.
    if (options_ended || a.size() < 2 || a[0] != '-') {
      out.push_back({nullptr, a});
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    const Option* o = nullptr;
    std::string attached;
    bool has_attached = false;
    std::string written = a;
    if (a[1] == '-') {
      // "--keys=FILE" splits at the first '=' into the name "keys" and the attached value "FILE";
      // without '=', everything after "--" is the name.
      size_t eq = a.find('=');
      std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      o = find_long(options, name);
      written = "--" + name;
      if (eq != std::string::npos) {
        has_attached = true;
        attached = a.substr(eq + 1);
      }
    } else {
      // Only the second character is the letter and the rest is its attached value. So "-ab" is
      // option a with value "b" when a takes a value, and an error when a is a switch.
      o = find_letter(options, a[1]);
      written = a.substr(0, 2);
      if (a.size() > 2) {
        has_attached = true;
        attached = a.substr(2);
      }
    }
    if (o == nullptr) {
      error = "unknown option " + written;
      return false;
    }
    if (o->value == nullptr) {
      if (has_attached) {
        error = "option " + written + " takes no value";
        return false;
      }
      out.push_back({o, ""});
      continue;
    }
    if (has_attached) {
      out.push_back({o, attached});
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it is, even "--", and i skips past it.
      out.push_back({o, args[++i]});
    } else {
      error = "option " + written + " needs a value (" + o->value + ")";
      return false;
    }
  }
  return true;
}

std::string option_help(std::span<const Option> options) {
  constexpr size_t help_column = 26;
  std::string text;
  for (const Option& o : options) {
    std::string head = "  ";
    head += o.letter != 0 ? std::string("-") + o.letter + ", " : "    ";
    head += shown_name(o);
    if (o.value != nullptr) head += std::string(" ") + o.value;
    // Heads of at most 24 characters are padded to column 26; a longer head ends its line, and the
    // help starts on the next line at column 26.
    head += head.size() + 1 < help_column ? std::string(help_column - head.size(), ' ')
                                          : "\n" + std::string(help_column, ' ');
    text += head;
    for (const char* p = o.help; *p != 0; ++p) {
      text += *p;
      if (*p == '\n') text += std::string(help_column, ' ');
    }
    text += '\n';
  }
  return text;
}

std::string version_line(const char* tool) {
  return std::string(tool) + " " + build::version + "\n";
}

}  // namespace cli
