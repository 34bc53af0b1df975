// Command files as real programs have them: CP/M and DOS text, looked up by
// name in the main program's directory.
#pragma once

#include <string>
#include <vector>

#include "pseudo_compiled.h"

struct SourceFile {
  std::string path;                // as opened
  std::string name;                // file name as found in the directory, for messages
  std::vector<std::string> lines;  // physical lines, without CR/LF; index 0 is line 1
  // Lines of a pseudo-compiled file that cannot be decoded (they are empty
  // in LINES); the parser reports them.
  std::vector<pseudo_compiled::Fault> faults;
};

// Reads a text file: everything from the first 0x1A (the CP/M end mark and
// the padding after it) is ignored, lines end at LF with an optional CR.
bool load_lines(const std::string& path, SourceFile& out);

// Reads a command file as load_lines does; pseudo-compiled lines are read
// as the source they stand for.
bool load_source(const std::string& path, SourceFile& out);

// Finds NAME in DIR case-insensitively. Without an extension the extensions
// in turn are tried; a name with one is used as written. A drive prefix
// ("B:") is dropped: every file of the program lies in one directory.
// Returns the path, or an empty string.
std::string find_command_file(const std::string& dir, const std::string& name,
                              const std::vector<std::string>& extensions);

// Every file of DIR whose extension is one of EXTENSIONS (case-insensitive),
// as "NAME.EXT" in upper case with its path, sorted by name.
std::vector<std::pair<std::string, std::string>> command_files_in(
    const std::string& dir, const std::vector<std::string>& extensions);

std::string upper(std::string s);
