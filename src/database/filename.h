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
