// The entry point: reads the options, sets up the platform and runs the
// application whose program files the executable was built for.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "build_config.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "startup/options.h"
#include "startup/start.h"

namespace {

bool read_whole(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    text = s.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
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
  for (const auto& [letter, dir] : opt.drives) platform::map_drive(letter, dir);
  platform::set_current_drive(opt.default_drive);
  if (opt.has_today) platform::fix_date(opt.today);
  if (opt.has_now) platform::fix_time(opt.now);
  if (!opt.printer.empty()) platform::set_printer_file(opt.printer);
  platform::install_signal_handlers();

  bool headless = !opt.keys.empty() || !isatty(0) || !isatty(1);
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
  if (transcript) std::fflush(transcript);
  if (transcript && transcript != stdout) std::fclose(transcript);
  platform::printer_close();
  return status;
}
