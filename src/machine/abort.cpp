// The abort after a run-time error.
#include "database/workarea.h"
#include "machine/errors.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "startup/start.h"

void abort_run(const NumberedError& e) {
  std::string line = error_message(e.number, e.text.empty() ? nullptr : e.text.c_str());
  for (char c : std::string("\x07\r\n\r\n") + line + "\r\n\r\n")
    screen_put(static_cast<uint8_t>(c));
  platform::set_break_check(startup_facts.break_check);
  // The databases' changes still in their windows reach the files, also
  // after a closing, writing or positioning error: the area whose own file
  // failed is only released (it never writes again), so closing cannot raise
  // the same error a second time, and the other areas keep their changes.
  try {
    close_all_databases();
  } catch (const NumberedError& second) {
    std::string more = error_message(second.number, second.text.c_str());
    for (char c : more + "\r\n") screen_put(static_cast<uint8_t>(c));
  }
  end_process(exit_error_abort);
}
