// The keyboard check that long work makes (the loop at every taken jump,
// indexing and sorting every hundred records, output at every line): ESC,
// Ctrl-S, Ctrl-P, termination signals and failed devices act there.
//
// The check itself belongs to the machine (it may end the run); the layers
// below reach it through keyboard_check_action, which machine/control.cpp
// sets when it is part of the program. Without it (in the tools, which have
// no run) the check does nothing.
#pragma once

#include "platform/console.h"
#include "platform/system.h"

extern void (*keyboard_check_action)();
// Ends the run when a termination signal has arrived or an output device has
// failed (a key wait calls it); set and left alone as keyboard_check_action.
extern void (*stop_request_action)();

// When no stop is requested and the console is known to hold no key, the
// check is three tests without a call.
inline bool keyboard_check_needed() {
  return platform::pending_signal() || platform::output_failed() || platform::poll_may_find_key;
}
inline void keyboard_check() {
  if (keyboard_check_needed()) keyboard_check_action();
}

// Set while the abort runs: the keyboard check then leaves ESC and signals
// to the abort's own prompts, and a failed print job is only reported, so
// that nothing can end the run halfway through an error report.
extern bool abort_in_progress;
