// Start-up: finds and opens the program files, sets up every fixed buffer and
// records the machine facts the run needs.
#pragma once

#include <string>
#include <vector>

#include "core/run_state.h"

// What start-up finds goes to startup_facts (core/run_state.h).

// The start-up failure report; ends the process with exit_startup_failure.
enum class StartFailure { opening = 0, reading = 1, memory = 2 };
// The detail (where the files were looked for, why) goes to standard error.
[[noreturn]] void start_failure(StartFailure kind, const std::string& text,
                                const std::string& detail = "");

// Builds both paths for the prefix and opens the code file, then (only if
// that worked) the text file. True when both are open; code_handle is -1 when
// the code file failed.
bool open_program_files(const std::string& prefix, std::string& code_path, std::string& text_path,
                        int& code_handle, int& text_handle);

// Start-up proper, given the positional arguments (args[0] is the program).
void start_program(const std::vector<std::string>& args);

// The whole run as the entry point drives it: screen set-up, start-up, the
// loop. Returns the exit status.
int run_program(const std::vector<std::string>& args);
