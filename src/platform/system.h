// Clock, environment, child processes, the printer device and signals.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Date {
  int year = 1980, month = 1, day = 1;
};
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

// The system date and time, unless fixed for reproducible runs.
void fix_date(const Date& d);
void fix_time(const TimeOfDay& t);
Date today();
TimeOfDay now();

// Environment variable; false when it is not set.
bool get_env(const std::string& name, std::string& value);

// Runs a program found in the current directory, then along PATH (entries
// separated by ";" or ":"), with the given words as its arguments (the first
// word is the program), and waits for it. Returns -1 when it cannot start.
int run_child(const std::vector<std::string>& words);

// The printer device: a byte sink appended to a file (--printer FILE, or
// PRINTER.PRN in the current directory), opened at the first byte; or, for a
// name "|COMMAND", a pipe into a run of COMMAND (by /bin/sh, its standard
// output thrown away) started at the first byte of each print job. With
// utf8 set, bytes 0x80 to 0xFF go out as the UTF-8 of their code page 437
// glyphs; control bytes and ASCII are sent as they are.
void set_printer_file(const std::string& path, bool utf8 = false);
void printer_out(uint8_t b);
// Ends the print job: a command's pipe is closed and the command waited for.
// False, with the reason in error, when the job did not reach a command that
// succeeded (it could not start, refused the bytes or ended with a status
// other than 0). A printer file stays open: it has no jobs.
bool printer_end_job(std::string& error);
// Ends the last job and closes the printer; false as printer_end_job.
bool printer_close(std::string& error);

// SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM are caught
// and only noted; the system ends the run through its normal closing path
// (every file closed, the terminal given back) at the next keyboard check or
// key wait, with status 128 + the signal. A signal inherited as ignored (nohup)
// stays ignored. SIGPIPE and SIGXFSZ are ignored, so that a write to a pipe
// whose reader has gone, or past the file-size limit, fails as a write and is
// reported as such instead of killing the process with files half written.
void install_signal_handlers();
// What the keyboard check of every taken jump reads, so kept inline: the
// signal caught (0: none) and whether a device lost output. Written only by
// the signal handlers, request_stop and report_output_failure.
extern volatile std::sig_atomic_t caught_signal;
extern bool output_failure;
inline int pending_signal() {
  return caught_signal;
}
// Notes a stop request as if the signal had arrived (the emergency key).
void request_stop(int sig);

// A device that lost output (the transcript or the printer: full disk, a
// closed pipe). The first failure of each device is reported on standard
// error; the run then ends at the next keyboard check with exit status 4,
// every file closed.
void report_output_failure(const char* device, int error_number);
inline bool output_failed() {
  return output_failure;
}

}  // namespace platform
