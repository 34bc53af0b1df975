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

#include "build_config.h"

extern char** environ;

namespace platform {
namespace {

bool date_fixed = false, time_fixed = false;
Date fixed_date;
TimeOfDay fixed_time;
std::string printer_path = "PRINTER.PRN";
std::FILE* printer = nullptr;
volatile std::sig_atomic_t caught_signal = 0;
bool output_failure = false;

void on_signal(int sig) {
  caught_signal = sig;
}

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool is_executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return is_executable(name) ? name : std::string();
  if (is_executable("./" + name)) return "./" + name;
  std::string path;
  if (!get_env("PATH", path)) return {};
  size_t start = 0;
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
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

void set_printer_file(const std::string& path) {
  printer_path = path;
}

void printer_out(uint8_t b) {
  if (output_failure) return;
  if (!printer) {
    printer = std::fopen(printer_path.c_str(), "ab");
    if (!printer) {
      report_output_failure("printer", errno);
      return;
    }
  }
  if (std::fputc(b, printer) == EOF) report_output_failure("printer", errno);
}

void printer_close() {
  if (!printer) return;
  bool failed = std::ferror(printer) != 0;
  if (std::fclose(printer) != 0 || failed) report_output_failure("printer", errno);
  printer = nullptr;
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

int pending_signal() {
  return caught_signal;
}

void request_stop(int sig) {
  caught_signal = sig;
}

void report_output_failure(const char* device, int error_number) {
  if (output_failure) return;
  output_failure = true;
  std::fprintf(stderr, "%s: cannot write the %s output: %s\n", build::program_name, device,
               std::strerror(error_number ? error_number : EIO));
}

bool output_failed() {
  return output_failure;
}

}  // namespace platform
