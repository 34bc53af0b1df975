// The numbered errors and the one way the process ends.
//
// Every run-time error is fatal: raise_error throws a NumberedError that the
// loop catches in one place, where the abort (message, status report, closing,
// banner) runs. Every end of the process throws ProcessEnd, which only the
// entry point catches; deep code never calls exit().
#pragma once

#include <string>

struct NumberedError {
  int number;
  std::string text;
};

struct ProcessEnd {
  int status;
};

// Exit statuses.
inline constexpr int exit_normal = 0;           // QUIT, RETURN at the top level, ESC confirmed
inline constexpr int exit_error_abort = 1;      // after a run-time error
inline constexpr int exit_startup_failure = 2;  // program files missing or unreadable
inline constexpr int exit_input_exhausted = 3;  // key script used up while waiting for a key
inline constexpr int exit_device_failure = 4;   // the transcript or the printer could not be written
inline constexpr int exit_signal_base = 128;    // + signal number, after SIGTERM/SIGHUP/SIGINT

// Errors this system adds where no numbered error exists; they print as
// "OPERATION ERROR" with their text.
inline constexpr int err_value_stack_full = 26;
inline constexpr int err_call_stack_full = 27;
inline constexpr int err_macro_loop = 28;
inline constexpr int err_index_damaged = 29;  // a malformed or full index file
inline constexpr int err_sum_list_full = 30;  // SUM of more than five expressions

[[noreturn]] void raise_error(int number, const char* text = nullptr);
[[noreturn]] inline void raise_error(int number, const std::string& text) {
  raise_error(number, text.c_str());
}
[[noreturn]] void end_process(int status);

// The message line of an error: first text, the text argument, the suffix.
std::string error_message(int number, const char* text);

// Runs the abort for an error caught by the loop; ends the process.
[[noreturn]] void abort_run(const NumberedError& e);

// For a command whose handler this version does not have yet: error 25 with
// the command named.
[[noreturn]] void not_built(const char* command);
