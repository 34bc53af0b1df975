// movac's driver: compiles a main command file and every file it reaches
// into assembler source for the program files.
#pragma once

#include <string>
#include <vector>

#include "syntax.h"

struct CompileOptions {
  bool keep_going = false;  // faults of unreached code become run-time errors
};

struct CompileOutput {
  std::string assembly;  // the listing: source lines as comments above their code
  std::vector<Diagnostic> diagnostics;
  bool failed() const {
    for (const Diagnostic& d : diagnostics)
      if (!d.warning) return true;
    return false;
  }
};

// Compiles MAIN (a path; MAIN, MAIN.PRG and MAIN.CMD are tried).
CompileOutput compile_program(const std::string& main, const CompileOptions& options);
