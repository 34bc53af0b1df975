// The file-name rule: how a name given by a program becomes a DOS file name.
#pragma once

#include <string>

inline constexpr char empty_name_marker = static_cast<char>(0xAE);

// Upper-cases the text, cuts the name part to 8 characters (10 with a drive)
// and the extension to 4 with its point, puts the drive letter in front (the
// default drive when none is given) and appends the default extension (".DBF",
// ".NDX", ...) when the name has none. An empty name raises error 16 unless
// allow_empty is set; then the result is the drive, ":" and a marker: 0xAE
// for an empty text, "." for a text that held only a drive.
std::string make_file_name(const char* text, const char* default_extension,
                           bool allow_empty = false);

// Kinds of file a program names, by their default extension.
enum FileKind { kind_data = 0, kind_index = 1, kind_text = 2 };

// Pops a name off the value stack and makes a file name of it with the
// default extension of kind (".DBF", ".NDX", ".TXT"); error 1 when that name
// is in use. destination receives at most file_name_size bytes.
void take_file_name(FileKind kind, char* destination, bool allow_empty = false);

// True when name reaches the same host file as the open alternate file, the
// file of an open area 0 or 1, or a listed index name of an open area whose
// index is open (the host file decides, not only the DOS name: two drive
// letters may share one folder).
bool name_in_use(const char* name);

// Error 5 when no file of that name exists.
void require_file(const char* name);
