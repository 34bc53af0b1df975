#include "platform/terminal.h"

namespace platform {

std::unique_ptr<Console> make_terminal_console(std::string& error) {
  error = "the terminal console is not available yet; run with --keys FILE";
  return nullptr;
}

}  // namespace platform
