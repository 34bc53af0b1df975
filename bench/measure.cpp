// measure PROGRAM [ARGS...]: runs the program and prints, on standard error,
// "cpu SECONDS peak KB status N" for that one process as the kernel counts
// them (user + system time, peak resident set).
//
// The benchmark scripts run programs through this small static launcher rather
// than straight from Python: a child's peak resident set starts at that of
// the process it was forked from, so a child of the Python interpreter would
// report at least the interpreter's memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: measure PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) < 0) return 2;
  double cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
               use.ru_stime.tv_usec / 1e6;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "cpu %.6f peak %ld status %d\n", cpu, use.ru_maxrss, code);
  return 0;
}
