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
inline constexpr int exit_device_failure = 4;  // the transcript or the printer could not be written
inline constexpr int exit_plan_differs = 5;  // DBRT_PLANS=verify: a plan differs from its instructions
inline constexpr int exit_signal_base = 128;   // + signal number, after SIGTERM/SIGHUP/SIGINT

// The error numbers, each named once; errors.cpp gives the message of each
// number that has one (the others print as "OPERATION ERROR" and their text).
enum ErrorNumber : int {
  err_file_in_use = 1,
  err_no_variable_space = 2,
  err_too_many_variables = 3,
  err_no_such_file = 5,
  err_item_not_found = 7,
  err_macro_not_text = 9,
  err_syntax_or_type = 10,
  err_wrong_type = 11,  // "Must operate on data type"
  err_bad_variable_name = 12,
  err_cannot_operate = 13,
  err_undefined_variable = 14,
  err_text_expected = 15,
  err_empty_file_name = 16,
  err_null_skeleton = 18,
  err_null_drive = 19,
  err_editor_stack = 20,
  err_report_stack = 21,
  err_too_many_digits = 22,
  err_name_not_text = 23,
  err_reserved_name = 24,  // Y, N, T, F as variable names
  err_bad_dcode = 25,      // an instruction this run-time cannot carry out
  // Errors this system adds where no numbered error exists; they print as
  // "OPERATION ERROR" with their text.
  err_value_stack_full = 26,
  err_call_stack_full = 27,
  err_macro_loop = 28,
  err_index_damaged = 29,   // a malformed or full index file
  err_sum_list_full = 30,   // SUM of more than five expressions
  err_get_off_screen = 31,  // an input field that does not lie within the screen
  err_value_lost = 33,      // SUM of a numeric field that holds asterisks
  err_create = 48,
  err_open = 49,
  err_close = 50,
  err_read = 51,
  err_write = 52,
  err_seek = 53,
  err_bad_field_name = 54,
  err_bad_field_type = 55,
  err_record_out_of_range = 56,
  err_not_dbase_file = 57,
  err_no_index_record = 58,
  err_illegal_key = 59,
  err_no_primary = 60,
  err_no_secondary = 61,  // err_no_primary + the secondary area
  err_no_index = 62,
  err_too_many_fields = 63,
  err_record_too_long = 64,
  err_index_sync = 65,
  err_too_many_records = 66,
  err_field_not_found = 67,
  err_key_too_many_digits = 69,
  err_printer_failed = 32,  // a print job's command failed
  // User memory and machine-code calls (machine/user_memory.h).
  err_address_outside = 40,   // POKE, PEEK, SET CALL TO past 65535
  err_call_address = 41,      // CALL address below 262
  err_routine_stopped = 42,   // a routine did what it may not
  err_routine_budget = 43,    // a routine ran 100 million instructions
  err_hex_file_damaged = 44,  // LOAD: a record cut off or past 65535
};

[[noreturn]] void raise_error(int number, const char* text = nullptr);
[[noreturn]] inline void raise_error(int number, const std::string& text) {
  raise_error(number, text.c_str());
}
[[noreturn]] void end_process(int status);

// The message line of an error: first text, the text argument, the suffix.
std::string error_message(int number, const char* text);

// For a command whose handler this version does not have yet: error 25 with
// the command named.
[[noreturn]] void not_built(const char* command);
