// movadb: looks after data and index files outside an application, through
// the run-time's own data-file and index code (work areas, read_header,
// the index tree and key builder): there is no second reader of the formats.
//
// The engine names files as DOS names on drives. The tool gives each host
// file it works on a drive letter of its own mapped to the file's directory,
// so a file keeps its directory and case-insensitive name lookup; a name
// must fit the engine's DOS name (8 + 3 characters).
//
// Exit statuses: 0 done (check: clean), 1 problems found (check) or values
// that do not fit (import), 2 a file cannot be read or written, bad usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dbf.h"

namespace movadb {

inline constexpr int status_ok = 0;
inline constexpr int status_problems = 1;
inline constexpr int status_failed = 2;

// A failure that ends the command with status 2 (an unreadable file, a
// refused name, an output that cannot be written).
struct Failure {
  std::string message;
};

// Sets the system date (for the header dates) and empties the work areas.
// No console is needed: without the interpreter the engine's keyboard
// checks do nothing.
void set_up_engine();

// Maps a host path to a DOS name on drive letter: the file's directory
// becomes the drive. Throws Failure for a name the engine cannot hold.
std::string drive_name(const std::string& path, char letter);

// Opens the data file at path in work area 0 (read-only unless writable);
// throws Failure with the engine's message when it is refused.
void open_data(const std::string& path, bool writable);
void close_data();

// The engine's message for a numbered error.
std::string engine_message(int number, const std::string& text);

// Text of a field's bytes as UTF-8 from code page 437; trailing blanks cut.
// A byte 0x00 (a character of code 0 in a record) becomes a blank.
std::string field_utf8(const uint8_t* bytes, int length);

// A numeric field's stored text as a plain number ("-12.50"), empty for a
// field without digits (blanks, or a lone point); false when the text is not a number (asterisks of
// an overflow, letters).
bool field_number(const uint8_t* bytes, int length, std::string& out);

// The truth of a logical field: 1 true, 0 false, -1 unknown (blank or "?").
int field_logical(uint8_t b);

// The base name of a path without its directory and extension.
std::string base_name(const std::string& path);

// Commands; each returns the exit status.
int command_check(const std::vector<std::string>& args);
int command_export(const std::vector<std::string>& args);
int command_import(const std::vector<std::string>& args);
int command_reindex(const std::vector<std::string>& args);
int command_info(const std::vector<std::string>& args);

}  // namespace movadb
