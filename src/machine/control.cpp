#include "machine/control.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/caches.h"
#include "platform/console.h"
#include "platform/system.h"
#include "values/stack.h"

ControlState control;

namespace {

void put_direct(const char* text) {
  for (const char* p = text; *p; ++p) screen_put(static_cast<uint8_t>(*p));
}

// A waiting key read for the prompts of the keyboard check. Outside the
// abort a termination signal ends the run through the normal closing path
// (read_key does so for a signal that arrives during the wait). During the
// abort the signal only ends the wait, with 0, and the abort finishes on its
// own: the raw read is used there, since read_key would end the run.
uint8_t wait_for_key() {
  if (abort_in_progress) {
    if (platform::pending_signal()) return 0;
    uint8_t k = platform::wait_raw_key().ch;
    return platform::pending_signal() ? 0 : k;
  }
  end_if_stop_requested();
  // The keyboard check's own prompts read a key typed now, not one typed
  // ahead for the program.
  return read_new_key();
}

// The pause of Ctrl-S and Ctrl-P: waits for a key that is not Ctrl-P,
// switching the printer for every Ctrl-P typed meanwhile; the key that ends
// the pause is dropped.
void pause_output() {
  while (wait_for_key() == key_ctrl_p) toggle_printer();
}

}  // namespace

void confirm_escape() {
  screen_put(0x07);
  put_direct("\r\nAre you sure? (Y/N)");
  bool yes = is_true(wait_for_key());
  screen_put(yes ? 'Y' : 'N');
  if (yes) quit_program();
}

void push_return(int32_t position) {
  // The stack has room for 30 return positions. A deeper call (a runaway
  // recursion in the program) stops the run with this error rather than
  // writing past the stack.
  if (control.depth >= call_stack_size)
    raise_error(err_call_stack_full, " : more than 30 nested procedure calls");
  control.call_stack[control.depth++] = position;
}

void jump_to(int32_t index) {
  interp.counter = index;
  locate();
  interp.next_step = step_positioned;
}

void call_to(int32_t target) {
  push_return(interp.counter + 1);
  interp.counter = target;
  locate();
}

// The checks the layers below make (core/keyboard_check.h) are these.
[[maybe_unused]] const bool machine_checks_installed = [] {
  keyboard_check_action = keyboard_check_now;
  stop_request_action = end_if_stop_requested;
  return true;
}();

void end_if_stop_requested() {
  if (abort_in_progress) return;
  if (int sig = platform::pending_signal()) quit_program(exit_signal_base + sig);
  if (platform::output_failed()) quit_program(exit_device_failure);
}

void keyboard_check_now() {
  end_if_stop_requested();
  int key = platform::poll_console();
  if (key == 0) return;
  switch (key) {
    case key_esc:
      // During the abort ESC is passed over: the run is ending with an
      // error and must not be turned into a normal end.
      if (test_switch(switch_escape) && !abort_in_progress) confirm_escape();
      return;
    case key_ctrl_s:
      if (test_switch(switch_console) || test_switch(switch_say_to_screen)) pause_output();
      return;
    case key_ctrl_p:
      toggle_printer();
      pause_output();
      return;
    default:
      platform::type_ahead_keep(key);
      return;
  }
}

void quit_program(int status) {
  // A normal end (QUIT, RETURN from the main program, its end) that finds a
  // signal pending is the end the signal asked for: the signal came while
  // the last command ran, which made no keyboard check.
  if (status == exit_normal) {
    if (int sig = platform::pending_signal()) status = exit_signal_base + sig;
  }
  // Every file is closed even when closing one of them fails: the first
  // failure then goes on to the abort (status 1), which finds the others
  // already complete.
  bool failed = false;
  NumberedError first{};
  try {
    close_all_databases();
  } catch (const NumberedError& e) {
    first = e;
    failed = true;
  }
  try {
    close_alternate();
  } catch (const NumberedError& e) {
    if (!failed) first = e;
    failed = true;
  }
  if (failed) throw first;
  platform::set_break_check(startup_facts.break_check);
  screen_finish();
  end_process(status);
}
