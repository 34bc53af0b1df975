// What every fuzz target shares: one run of the real run-time, in memory,
// from a clean start.
//
// Each input is one run: the files it needs are put into a fresh in-memory
// file system (nothing reaches the disk; the printer writes to /dev/null),
// the headless console gets the key script, the run state is put back to
// what a new process has, and the run goes through the same entry as the
// executable (run_program): start-up, the loop, a numbered error through the
// abort, every end as a ProcessEnd. A numbered error is a normal outcome;
// only a crash, a sanitizer report, a leak or a hang is a finding.
//
// The interpreter's instruction budget (MOVA_FUZZING builds only) ends a run
// that loops: when it is used up the run ends as QUIT does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

using Files = std::map<std::string, std::vector<uint8_t>>;

// The program files of a harness program compiled at build time
// (tests/fuzz/programs/NAME.prg): "mova.OV1" and "mova.OV2" (the built
// program name) mapped to their bytes. Read once; a missing file ends the
// fuzzer at once.
const Files& harness_program(const std::string& name);

// A key script for arbitrary bytes typed as text: every byte a key, braces
// doubled, control characters (ESC, Ctrl-C, Enter ...) made blanks, so that
// the text arrives whole; then Enter.
std::string typed_line(const uint8_t* data, size_t size);

// One run with these files in the current drive and this key script (a
// malformed script is no run). Returns the exit status.
int run(const Files& files, const std::string& key_script, long instruction_budget = 200000);

// A small data file: NAME C 8, NUM N 6 2, OK L 1, and the given records'
// NAME texts (NUM counting 1.50 upwards, OK alternating).
std::vector<uint8_t> small_data_file(const std::vector<std::string>& names);

}  // namespace fuzz
