/*
 * Builds the byte sequences that take and give back a terminal from its terminfo entry, falling
 * back to xterm's sequences when libtinfo cannot be opened, lacks a symbol, TERM is empty, or
 * setupterm fails. library() loads libtinfo once and keeps both function pointers or neither;
 * terminal_sequences must call setupterm before capability(), because tigetstr reads the entry
 * setupterm loaded.
 */
#include "platform/terminfo.h"

#include <dlfcn.h>

#include <cstring>

namespace platform {
namespace {

// xterm's own sequences: used when the terminfo library or the entry is not
// there (the terminals of today all understand them).
constexpr char xterm_enter[] = "\x1b[?1049h\x1b[?7l\x1b[?25h";
constexpr char xterm_leave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

using SetupTerm = int (*)(const char*, int, int*);
using GetString = char* (*)(const char*);

struct Library {
  SetupTerm setupterm = nullptr;
  GetString tigetstr = nullptr;
};

const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    l.setupterm = reinterpret_cast<SetupTerm>(dlsym(handle, "setupterm"));
    l.tigetstr = reinterpret_cast<GetString>(dlsym(handle, "tigetstr"));
    // Both pointers or none, so callers need only test setupterm.
    if (l.setupterm == nullptr || l.tigetstr == nullptr) l = Library{};
    return l;
  }();
  return lib;
}

std::string capability(const Library& lib, const char* name) {
  char* s = lib.tigetstr(name);
  // tigetstr returns -1 for a name that is not a string capability and nullptr for one that is
  // absent; both give an empty string.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return without_padding(s);
}

}  // namespace

std::string without_padding(const char* capability) {
  std::string out;
  for (const char* p = capability; *p != 0; ++p) {
    // For example "\x1b[H$<5>" gives "\x1b[H": p is set to the '>' and the loop's ++p steps past
    // it; a "$<" without a '>' stays as text.
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

TerminalSequences terminal_sequences(const char* term, int fd) {
  TerminalSequences seq{xterm_enter, xterm_leave, false};
  const Library& lib = library();
  int error = 0;
  if (lib.setupterm == nullptr || term == nullptr || *term == 0 ||
      lib.setupterm(term, fd, &error) != 0)
    return seq;
  std::string sgr0 = capability(lib, "sgr0");
  seq.enter = capability(lib, "smcup") + capability(lib, "rmam") + capability(lib, "cnorm");
  // Without sgr0 the plain ANSI reset is used, so attributes are still turned off on leaving.
  seq.leave = (sgr0.empty() ? std::string("\x1b[0m") : sgr0) + capability(lib, "smam") +
              capability(lib, "cnorm") + capability(lib, "rmcup");
  seq.from_terminfo = true;
  return seq;
}

}  // namespace platform
