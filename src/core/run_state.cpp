/*
 * Defines the run-wide records; both keyboard hooks start at a do-nothing function.
 */
#include "core/run_state.h"

#include "core/keyboard_check.h"

Interpreter interp;
StartupFacts startup_facts;
bool abort_in_progress = false;

namespace {
void no_keyboard_check() {}
}  // namespace

void (*keyboard_check_action)() = no_keyboard_check;
void (*stop_request_action)() = no_keyboard_check;
