// movac: compiles a dBASE II command file, and every command file it
// reaches, into the program files BASE.OV1 and BASE.OV2.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler.h"
#include "dcode.h"
#include "pseudo_compiled.h"
#include "source.h"

namespace {

// The files of the program: those of the main program's directory.
struct DirectoryFiles : ProgramFiles {
  // The directory of the main command file; every lookup and load searches only here.
  std::string dir;
  explicit DirectoryFiles(std::string d) : dir(std::move(d)) {}
  std::string find(const std::string& name, const std::vector<std::string>& extensions) override {
    return find_command_file(dir, name, extensions);
  }
  bool load(const std::string& path, SourceFile& out) override { return load_source(path, out); }
  std::vector<std::pair<std::string, std::string>> all(
      const std::vector<std::string>& extensions) override {
    return command_files_in(dir, extensions);
  }
};

const char* const usage_text =
    "usage: movac [-o BASE] [--listing FILE] [-k] MAIN\n"
    "       movac --decode [-o OUT] FILE\n"
    "  compiles the command file MAIN (MAIN, MAIN.PRG or MAIN.CMD) and every command\n"
    "  file it reaches through DO and SET FORMAT TO into BASE.OV1 and BASE.OV2\n"
    "  -o BASE             base name of the program files (default: mova)\n"
    "  --listing FILE      write the generated code in the assembler's syntax\n"
    "  -k, --keep-going    a line that does not compile, a DO of a missing file or a\n"
    "                      missing report form is a warning here and an error when\n"
    "                      the program reaches it\n"
    "  --decode            write the readable source of FILE, a command file that was\n"
    "                      shipped pseudo-compiled (or a plain one), indented by\n"
    "                      block, to standard output or to OUT; nothing is compiled\n"
    "  --help, --version\n";

// The stream state is read after close, so a failed open, write or flush all report false.
bool write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

// The source line above listing line N (1-based): "; FILE:LINE: text".
std::string source_of_listing_line(const std::string& listing, int n) {
  // Returned when no "; " comment line appears at or above line N.
  std::string found = "movac";
  size_t start = 0;
  for (int line = 1; line <= n && start < listing.size(); ++line) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    // For a comment such as "; MAIN.PRG:12: STORE 1 TO X" the text up to the second colon,
    // "MAIN.PRG:12", is kept; later matches overwrite it, so the last one at or above N wins.
    if (listing.compare(start, 2, "; ") == 0) {
      std::string c = listing.substr(start + 2, end - start - 2);
      size_t a = c.find(':');
      // A comment with fewer than two colons leaves the earlier match in place.
      size_t b = a == std::string::npos ? a : c.find(':', a + 1);
      if (b != std::string::npos) found = c.substr(0, b);
    }
    start = end + 1;
  }
  return found;
}

// movac --decode: the readable source of PATH, or the lines that cannot be
// decoded (and nothing written).
int decode(const std::string& path, const std::string& out_path) {
  SourceFile file;
  if (!load_lines(path, file)) {
    std::fprintf(stderr, "%s: cannot read the command file\n", path.c_str());
    return 1;
  }
  std::vector<pseudo_compiled::Fault> faults;
  std::string text = pseudo_compiled::readable_source(file.lines, faults);
  for (const pseudo_compiled::Fault& f : faults)
    std::fprintf(stderr, "%s:%d: %s\n", file.name.c_str(), f.line, f.message.c_str());
  // The faults are all printed first, and then any fault at all stops the output from being
  // written.
  if (!faults.empty()) return 1;
  if (out_path.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The flush result is what reveals a failed write to standard output.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (write_file(out_path, text.data(), text.size())) return 0;
  std::fprintf(stderr, "movac: cannot write %s\n", out_path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base, listing_path, main_file;
  CompileOptions options;
  bool decoding = false;
  // --help and --version answer at once, wherever they stand among the arguments; arguments after
  // them are never checked.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("movac 1.0");
      return 0;
    }
    if (arg == "-k" || arg == "--keep-going") {
      options.keep_going = true;
    } else if (arg == "--decode") {
      decoding = true;
    } else if ((arg == "-o" || arg == "--listing") && i + 1 < argc) {
      (arg == "-o" ? base : listing_path) = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "movac: unknown option %s\n%s", arg.c_str(), usage_text);
      return 2;
    } else if (main_file.empty()) {
      main_file = arg;
    } else {
      std::fprintf(stderr, "movac: one main command file only\n%s", usage_text);
      return 2;
    }
  }
  if (main_file.empty()) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  // In decode mode the -o value names the output file itself, and an empty value means standard
  // output.
  if (decoding) return decode(main_file, base);
  if (base.empty()) base = "mova";

  std::filesystem::path main_path(main_file);
  // A bare file name has no parent path, so the current directory is searched.
  DirectoryFiles files(main_path.has_parent_path() ? main_path.parent_path().string() : ".");
  CompileOutput out = compile_program(main_file, files, options);
  // Diagnostics, warnings included, are printed before the failure check, so they appear even when
  // compilation succeeds.
  for (const Diagnostic& d : out.diagnostics) std::fputs(diagnostic_text(d).c_str(), stderr);
  if (out.failed()) return 1;

  std::string assembly = assembler_text(out.code);
  ProgramImage image;
  std::string error;
  if (!assemble(assembly, image, error)) {
    // A limit of the program files: the message names the listing line;
    // the source line is the one commented above it.
    int n = std::atoi(error.c_str() + 5);
    size_t colon = error.find(": ");
    std::fprintf(stderr, "%s: %s\n", source_of_listing_line(assembly, n).c_str(),
                 colon == std::string::npos ? error.c_str() : error.c_str() + colon + 2);
    return 1;
  }
  // The listing is written only after assembly has succeeded.
  if (!listing_path.empty() && !write_file(listing_path, assembly.data(), assembly.size())) {
    std::fprintf(stderr, "movac: cannot write %s\n", listing_path.c_str());
    return 1;
  }
  // Code goes to .OV1 and texts to .OV2; a failure on either gives the same message.
  if (!write_file(base + ".OV1", image.code.data(), image.code.size()) ||
      !write_file(base + ".OV2", image.texts.data(), image.texts.size())) {
    std::fprintf(stderr, "movac: cannot write %s.OV1/.OV2\n", base.c_str());
    return 1;
  }
  return 0;
}
