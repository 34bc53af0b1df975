/*
 * Gives the program its clock, environment, child processes, printer and signal handling on POSIX.
 * Signals and device failures are only recorded in caught_signal and output_failure, which the
 * rest of the program polls. The printer is opened by printer_out at its first byte; a "|COMMAND"
 * pipe is closed per job by printer_end_job, which reports the pipe failures printer_out left
 * unreported.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "build_config.h"
#include "platform/charset.h"

extern char** environ;

namespace platform {

volatile std::sig_atomic_t caught_signal = 0;
bool output_failure = false;
namespace {

bool date_fixed = false, time_fixed = false;
Date fixed_date;
TimeOfDay fixed_time;
std::string printer_path = "PRINTER.PRN";
std::FILE* printer = nullptr;
bool printer_utf8 = false;
bool printer_lost = false;  // the printer command could not be started for this job

void on_signal(int sig) {
  // Only records the number; the run is ended by whoever polls pending_signal.
  caught_signal = sig;
}

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills this local tm rather than a shared static one.
  localtime_r(&t, &tm);
  return tm;
}

bool is_executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string find_program(const std::string& name) {
  // A name with a slash is tried as given and nowhere else; otherwise the current directory comes
  // before PATH.
  if (name.find('/') != std::string::npos) return is_executable(name) ? name : std::string();
  if (is_executable("./" + name)) return "./" + name;
  std::string path;
  if (!get_env("PATH", path)) return {};
  size_t start = 0;
  // The <= lets the last entry be tried: "/bin:/usr/bin" tries "/bin/" then "/usr/bin/". Empty
  // entries are skipped, and an unset PATH finds nothing.
  while (start <= path.size()) {
    size_t end = path.find_first_of(";:", start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      if (dir.back() != '/') dir += '/';
      if (is_executable(dir + name)) return dir + name;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

void fix_date(const Date& d) {
  fixed_date = d;
  date_fixed = true;
}
void fix_time(const TimeOfDay& t) {
  fixed_time = t;
  time_fixed = true;
}

Date today() {
  if (date_fixed) return fixed_date;
  std::tm tm = local_now();
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

TimeOfDay now() {
  if (time_fixed) return fixed_time;
  std::tm tm = local_now();
  return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool get_env(const std::string& name, std::string& value) {
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  value = v;
  return true;
}

int run_child(const std::vector<std::string>& words) {
  if (words.empty()) return -1;
  std::string program = find_program(words[0]);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // The handlers from install_signal_handlers set no SA_RESTART, so the wait can be interrupted
  // and is retried. A child ended by a signal gives 0, like a clean exit.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

void set_printer_file(const std::string& path, bool utf8) {
  printer_path = path;
  printer_utf8 = utf8;
}

namespace {

bool printer_is_pipe() {
  return !printer_path.empty() && printer_path[0] == '|';
}

std::FILE* open_printer() {
  if (!printer_is_pipe()) return std::fopen(printer_path.c_str(), "ab");
  // A command that ends early must not end this process with SIGPIPE: the
  // failed write is seen and reported at the end of the job instead.
  std::signal(SIGPIPE, SIG_IGN);
  // The parentheses make the whole command one subshell whose standard output goes to /dev/null.
  std::string command = "(" + printer_path.substr(1) + ") >/dev/null";
  return popen(command.c_str(), "w");
}

}  // namespace

void printer_out(uint8_t b) {
  // After any device failure every printer byte is dropped, so a failed file open is not retried
  // at each byte.
  if (output_failure) return;
  if (!printer && !printer_lost) {
    printer = open_printer();
    if (!printer) {
      // A command's job that never started is reported when the job ends.
      if (printer_is_pipe())
        printer_lost = true;
      else
        report_output_failure("printer", errno);
      return;
    }
  }
  // No stream here means printer_lost: the rest of that job is dropped.
  if (!printer) return;
  // Bytes 0x80 and above become their code page 437 glyph in UTF-8, up to 4 bytes; a pipe write
  // error stays in the stream's error flag for printer_end_job.
  if (printer_utf8 && b >= 0x80) {
    char bytes[4];
    int n = utf8_encode(cp437_code_point(b), bytes);
    if (std::fwrite(bytes, 1, static_cast<size_t>(n), printer) != static_cast<size_t>(n) &&
        !printer_is_pipe())
      report_output_failure("printer", errno);
  } else if (std::fputc(b, printer) == EOF && !printer_is_pipe()) {
    report_output_failure("printer", errno);
  }
}

bool printer_end_job(std::string& error) {
  if (!printer_is_pipe()) return true;
  const std::string command = printer_path.substr(1);
  // Clearing the flag lets the next job's first byte try the command again.
  if (printer_lost) {
    printer_lost = false;
    error = "printer command " + command + " could not be started: the print job was not printed";
    return false;
  }
  // A job that sent no bytes started no command and counts as printed.
  if (!printer) return true;
  // Flushing before pclose catches a command that refused the last buffered bytes; the stream is
  // dropped even on failure, so the next job starts a new command.
  bool written = std::fflush(printer) == 0 && !std::ferror(printer);
  int status = pclose(printer);
  printer = nullptr;
  if (written && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = "printer command " + command;
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
    error += " ended with status " + std::to_string(WEXITSTATUS(status));
  else if (status != -1 && WIFSIGNALED(status))
    error += " was ended by signal " + std::to_string(WTERMSIG(status));
  else
    error += " did not take the output";
  error += ": the print job was not printed";
  return false;
}

bool printer_close(std::string& error) {
  if (printer_is_pipe()) return printer_end_job(error);
  if (!printer) return true;
  bool failed = std::ferror(printer) != 0;
  // A file failure is reported through report_output_failure, so this returns true even then.
  if (std::fclose(printer) != 0 || failed) report_output_failure("printer", errno);
  printer = nullptr;
  return true;
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started under nohup or the like
    sigaction(sig, &sa, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void request_stop(int sig) {
  caught_signal = sig;
}

// Each device that fails is told once, so that a run whose transcript and
// printer both fail names both.
void report_output_failure(const char* device, int error_number) {
  // Devices are compared by text and at most four are remembered, so a fifth distinct device is
  // reported at every failure. Each call sets output_failure, and error number 0 is reported as
  // EIO.
  static const char* told[4];
  static int told_count = 0;
  for (int i = 0; i < told_count; ++i)
    if (std::strcmp(told[i], device) == 0) return;
  if (told_count < 4) told[told_count++] = device;
  output_failure = true;
  std::fprintf(stderr, "%s: cannot write the %s output: %s\n", build::program_name, device,
               std::strerror(error_number ? error_number : EIO));
}

}  // namespace platform
