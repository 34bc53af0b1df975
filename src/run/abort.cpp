// The abort after a run-time error: the numbered message, the internal status
// report offered at a prompt, the release of the databases and the alternate
// file, the banner, the final wait and exit status 1.
//
// The report and the closing run the same code as the program's commands
// (DISPLAY MEMORY, DISPLAY STRUCTURE, the record line of LIST, CLEAR), so they
// can raise errors of their own. Such a second error must not start the abort
// over (the report would fail the same way again, for ever): each step that
// can fail runs once, under a guard that shows the second message and goes on
// with the next step.
//
// The closing runs after every error, closing, writing and positioning
// errors (50, 52, 53) included, so that the files that did not fail (the
// other work area, the indexes, the alternate file) are closed complete. It
// cannot meet the same failure again: a data file whose read, write or seek
// failed is only given back (WorkArea::io_failed), an index that lost a
// change is marked unusable and given back (IndexTree::failed), an alternate
// file whose write failed is only given back (OutputState::alternate_failed),
// and every close runs once, each under its own guard.
//
// Keys: a key script that is used up acts as Ctrl-C at the report prompt and
// as any key at the final wait, and so does a termination signal; the abort
// always completes and ends with status 1.
#include <cctype>
#include <string>

#include "build_config.h"
#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/control.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/system.h"
#include "run/interpreter.h"

namespace {

struct AbortRun {
  bool input_gone = false;  // the key script ran out during the abort
};

AbortRun abort_state;

void put_direct(const char* text) {
  for (const char* p = text; *p; ++p) screen_put(static_cast<uint8_t>(*p));
}

void direct_new_line() {
  put_direct("\r\n");
}

// Device output without the keyboard check of print_text: the abort owns
// the keyboard until it ends.
void put_text(const char* text) {
  for (const char* p = text; *p; ++p) put_char(static_cast<uint8_t>(*p));
}

void new_lines(int n) {
  for (int i = 0; i < n; ++i) new_line();
}

void show_message(int number, const std::string& text) {
  put_direct("\x07\r\n\r\n");
  put_direct(error_message(number, text.empty() ? nullptr : text.c_str()).c_str());
}

// Runs one step of the abort. A numbered error inside it ends the step: its
// message is shown on the screen and the abort goes on with the next step.
template <class Step>
bool guarded(Step step) {
  try {
    step();
    return true;
  } catch (const NumberedError& e) {
    show_message(e.number, e.text);
    direct_new_line();
    direct_new_line();
  } catch (const platform::InputExhausted&) {
    abort_state.input_gone = true;
  }
  return false;
}

// One key for the abort's prompts; fallback when no key can be had (the key
// script is used up, or a termination signal asks the run to stop). The raw
// read is used because read_key ends the run on a signal, and the abort must
// complete. Only plain characters matter here (Ctrl-C, Ctrl-P, Ctrl-S); a
// special key counts as "any other key".
uint8_t abort_key(uint8_t fallback) {
  if (abort_state.input_gone || platform::pending_signal()) return fallback;
  try {
    uint8_t k = platform::wait_raw_key().ch;
    return platform::pending_signal() ? fallback : k;
  } catch (const platform::InputExhausted&) {
    abort_state.input_gone = true;
    return fallback;
  }
}

// Runs the handler in an opcode's slot of the table (whichever handler a
// build puts there), as the instruction with operand 0 would.
void run_slot(Opcode slot) {
  interp.opcode = slot;
  interp.operand = 0;
  interp.next_step = step_advance;
  opcode_handlers[slot]();
  interp.next_step = step_advance;
}

void database_section() {
  bool any = false;
  for (int area = 0; area < 2; ++area) {
    bool in_use = false;
    guarded([&] {
      select_area(area);
      in_use = area_open(area);
    });
    if (!in_use) continue;
    any = true;
    guarded([&] {
      put_text(area == 0 ? "Primary" : "Secondary");
      put_text(" data base :");
      new_line();
      run_slot(opcode_DISPSTRU);
    });
    guarded([&] {
      new_lines(2);
      put_text("Current record is :");
      run_slot(opcode_LISTREC);
      run_slot(opcode_LISTFIELDS);
    });
    guarded([] { new_lines(2); });
  }
  if (!any) guarded([] { put_text("            None"); });
}

void status_report() {
  guarded([] {
    new_lines(3);
    put_text("Memory variables contents :");
    new_line();
    run_slot(opcode_DISPMEM);
  });
  guarded([] {
    new_lines(3);
    put_text("Data base information :");
    new_lines(2);
  });
  database_section();
}

}  // namespace

void abort_run(const NumberedError& e) {
  abort_in_progress = true;
  abort_state = AbortRun{};

  show_message(e.number, e.text);
  platform::set_break_check(startup_facts.break_check);
  direct_new_line();
  direct_new_line();
  set_switch(switch_console);

  guarded([] {
    new_lines(2);
    put_text(" ******** INTERNAL STATUS REPORT : ");
    new_lines(2);
    put_text("       type ^P to turn on/off the printer, ^C to abort : ");
  });
  show_active_page();

  uint8_t key = abort_key(key_ctrl_c);
  if (key == key_ctrl_p) set_switch(switch_printer);
  if (key != key_ctrl_c) status_report();
  guarded([] { new_lines(2); });

  // Each close under its own guard: a failure of one (its message shown)
  // does not keep the others from closing.
  guarded([] { run_slot(opcode_CLEAR); });
  guarded([] { close_all_databases(); });
  guarded([] { close_alternate(); });

  std::string name = upper_cased(build::program_name);
  direct_new_line();
  put_direct("          ++++++<<   ABORTING  ");
  put_direct(name.c_str());
  put_direct(" !!   >>++++++");
  direct_new_line();
  direct_new_line();
  put_direct("                  ....... type any key");
  while (abort_key(0) == key_ctrl_s) {
  }

  screen_finish();
  end_process(exit_error_abort);
}
