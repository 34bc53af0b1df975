// movac's core: compiles a main command file and every file it reaches into
// the instruction list of one program. It reads files only through
// ProgramFiles, so that the same core can compile text that does not come
// from a directory (the driver, main.cpp, gives it one).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emitter.h"
#include "syntax.h"

struct CompileOptions {
  bool keep_going = false;  // faults of unreached code become run-time errors
};

// The files a program names (DO, SET FORMAT TO, REPORT FORM): for movac the
// main program's directory, names matched case-insensitively.
struct ProgramFiles {
  virtual ~ProgramFiles() = default;
  // The path of NAME; without an extension each of EXTENSIONS is tried in
  // turn. Empty when there is none.
  virtual std::string find(const std::string& name, const std::vector<std::string>& extensions) = 0;
  virtual bool load(const std::string& path, SourceFile& out) = 0;
  // Every file with one of EXTENSIONS, as ("NAME.EXT" in upper case, path),
  // sorted by name.
  virtual std::vector<std::pair<std::string, std::string>> all(
      const std::vector<std::string>& extensions) = 0;
};

struct CompileOutput {
  Code code;
  std::vector<Diagnostic> diagnostics;
  bool failed() const {
    for (const Diagnostic& d : diagnostics)
      if (!d.warning) return true;
    return false;
  }
};

// Compiles the program whose main command file is MAIN (found through FILES
// with the extensions .PRG and .CMD tried).
CompileOutput compile_program(const std::string& main, ProgramFiles& files,
                              const CompileOptions& options);
