// The entry point: reads the options, sets up the platform and runs the
// application whose program files the executable was built for.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_config.h"
#include "core/errors.h"
#include "platform/console.h"
#include "platform/faulty_files.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "startup/options.h"
#include "startup/start.h"

namespace {

// Read with stdio rather than iostreams: linking iostreams in makes every
// run initialise their locale machinery, which costs start-up time and memory.
bool read_whole(const std::string& path, std::string& text) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  if (f != stdin) std::fclose(f);
  return true;
}

std::string term_name() {
  const char* t = std::getenv("TERM");
  return t ? t : "";
}

// Terminals that cannot place the cursor get no escape codes at all.
bool terminal_can_address_cursor() {
  std::string t = term_name();
  return !(t.empty() || t == "dumb" || t == "unknown" || t == "cons25-dumb");
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", build::program_name, message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::string error;
  if (!parse_options(argc, argv, opt, error)) return fail(error + "\n" + usage_text());
  if (opt.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("%s %s\n", build::program_name, build::version);
    return 0;
  }
  for (const auto& [letter, dir] : opt.drives) platform::map_drive(letter, dir);
  platform::set_current_drive(opt.default_drive);
  if (opt.has_today) platform::fix_date(opt.today);
  if (opt.has_now) platform::fix_time(opt.now);
  if (!opt.printer.empty() || opt.printer_utf8)
    platform::set_printer_file(opt.printer.empty() ? "PRINTER.PRN" : opt.printer, opt.printer_utf8);
  platform::install_signal_handlers();
  // A hook for end-to-end tests of I/O failures, deliberately left out of
  // the options' help (faulty_files.h).
  if (!platform::install_file_faults_from_environment())
    return fail(std::string("malformed ") + platform::file_faults_variable);

  bool dumb = !opt.keys.empty() ? false : !terminal_can_address_cursor();
  bool headless = !opt.keys.empty() || !isatty(0) || !isatty(1) || dumb;
  // Without --keys, a standard input that is not a terminal is the key script
  // (`mova < keys.txt`, a pipe, a batch job). On a terminal without cursor
  // addressing the keys are typed as a script too, ended by Ctrl-D.
  if (opt.keys.empty() && (!isatty(0) || dumb)) {
    if (dumb && isatty(1))
      std::fprintf(stderr,
                   "%s: the terminal (TERM=%s) cannot address the cursor; running without the "
                   "full screen, keys read from standard input as a key script\n",
                   build::program_name, term_name().c_str());
    opt.keys = "-";
  }
  std::FILE* transcript = nullptr;
  if (!opt.transcript.empty()) {
    transcript = std::fopen(opt.transcript.c_str(), "wb");
    if (!transcript) return fail("cannot create transcript file " + opt.transcript);
  } else if (headless) {
    transcript = stdout;
  }
  if (headless) {
    std::string script;
    if (!opt.keys.empty() && !read_whole(opt.keys, script))
      return fail("cannot read key script " + opt.keys);
    std::vector<platform::ScriptKey> keys;
    if (!platform::parse_key_script(script, keys, error)) return fail("key script: " + error);
    platform::install_console(platform::make_headless_console(std::move(keys)));
  } else {
    auto term = platform::make_terminal_console(error);
    if (!term) return fail(error);
    platform::install_console(std::move(term));
  }
  platform::console().transcript = transcript;

  int status = run_program(opt.positional);

  platform::console().restore();
  if (!opt.screen.empty() && !platform::dump_screen(opt.screen))
    std::fprintf(stderr, "%s: cannot write screen file %s\n", build::program_name,
                 opt.screen.c_str());
  if (!opt.attributes.empty() && !platform::dump_attributes(opt.attributes))
    std::fprintf(stderr, "%s: cannot write attributes file %s\n", build::program_name,
                 opt.attributes.c_str());
  platform::console().flush_transcript();
  if (transcript && transcript != stdout && std::fclose(transcript) != 0)
    platform::report_output_failure("transcript", errno);
  // The last print job ends with the run; a job lost there is output that
  // never arrived, as a printer file that cannot be written.
  std::string printer_error;
  if (!platform::printer_close(printer_error)) {
    std::fprintf(stderr, "%s: %s\n", build::program_name, printer_error.c_str());
    if (status == exit_normal) status = exit_device_failure;
  }
  // Output that never arrived is not a normal end, whatever the program did.
  if (platform::output_failed() && status == exit_normal) status = exit_device_failure;
  return status;
}
