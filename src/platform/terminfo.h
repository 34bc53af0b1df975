// The sequences that take and give back a terminal, from the terminfo entry
// of the terminal TERM names (Debian's ncurses library, libtinfo, opened at
// run time like the emulator library, so that a system without it still
// runs with xterm's sequences). A terminal whose entry lacks a capability
// goes without it: no alternate screen (the page is then drawn on the main
// screen), no change to line wrapping, no cursor visibility.
#pragma once

#include <string>

namespace platform {

struct TerminalSequences {
  std::string enter;  // alternate screen, line wrap off, cursor shown
  std::string leave;  // attributes off, line wrap on, cursor shown, main screen
  bool from_terminfo = false;
};

// For the terminal named term, asked about on descriptor fd.
TerminalSequences terminal_sequences(const char* term, int fd);

// A capability's text without its padding ("$<5>" and the like), which only
// the delays of slow terminals need.
std::string without_padding(const char* capability);

}  // namespace platform
