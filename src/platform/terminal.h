// The terminal console: the shown page drawn on a real terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

namespace platform {

// Takes the terminal (raw mode, alternate screen); nullptr and a message in
// error when it cannot (for example a terminal smaller than 80 x 25).
std::unique_ptr<Console> make_terminal_console(std::string& error);

}  // namespace platform
