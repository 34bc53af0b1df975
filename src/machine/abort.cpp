// The abort after a run-time error.
#include "machine/errors.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "startup/start.h"

// Writes a bell, blank lines and the error's message straight to the screen, restores the start-up
// break check, then ends the process with the abort status.
void abort_run(const NumberedError& e) {
  std::string line = error_message(e.number, e.text.empty() ? nullptr : e.text.c_str());
  for (char c : std::string("\x07\r\n\r\n") + line + "\r\n\r\n")
    screen_put(static_cast<uint8_t>(c));
  platform::set_break_check(startup_facts.break_check);
  end_process(exit_error_abort);
}
