// The terminal console: the shown page drawn on a real terminal.
//
// The terminal is put in raw mode and switched to its alternate screen; the
// shown page is drawn by difference (platform/termdraw.h) whenever the
// system waits for a key or changes the shown page, and every 40 ms or so
// while a running program polls the keyboard, so output appears as it is
// made. Keys are decoded by platform/keydecode.h. Ctrl-C, Ctrl-Z, Ctrl-S and
// Ctrl-Q are keys of the application (raw mode passes them on), so they do
// not interrupt, suspend or pause the process; ESC is how a user interrupts
// a program.
//
// The terminal is given back by restore() (idempotent), and at exit, on a
// fatal signal and while the process is stopped (SIGTSTP); after SIGCONT it
// is taken again and drawn in full, as after SIGWINCH. A screen or key
// operation after restore() takes the terminal again, so a child process can
// be run between the two. restore() writes what the shown page still holds
// on the normal screen, so that the message of an error abort stays readable
// after the alternate screen is gone (the normal end clears the page first,
// and then nothing is written). A terminal made smaller than 80 x 25 while
// the program runs shows a notice instead of the page until it is enlarged;
// keys typed meanwhile are held until it is.
//
// Two keys belong to the terminal and never reach a program: Ctrl-\ ends the
// run at once (as SIGQUIT: every file closed, status 131) and Ctrl-]
// suspends it (the shell's fg brings it back, screen and all).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"

namespace platform {

inline constexpr uint8_t terminal_quit_key = 0x1C;     // Ctrl-\ ends the run
inline constexpr uint8_t terminal_suspend_key = 0x1D;  // Ctrl-] suspends it

// Takes the terminal on standard input and output (raw mode, alternate
// screen); nullptr and a message in error when it cannot (for example a
// terminal smaller than 80 x 25).
std::unique_ptr<Console> make_terminal_console(std::string& error);

// The same on the given descriptors (a pseudo-terminal in tests). One
// terminal console exists at a time.
std::unique_ptr<Console> make_terminal_console_on(int in_fd, int out_fd, std::string& error);

}  // namespace platform
