// What the commands that work on files by name share (catalogue.cpp): the
// DOS names a folder holds, the files in use, and their messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace catalogue {

// LIST FILES without a skeleton and RENAME collect at most this many names.
inline constexpr size_t file_list_size = 256;

// True when a found name is a DOS name: a name part of 1 to 8 and an
// extension of up to 3 characters, all of them DOS name characters.
bool is_dos_name(const std::string& name);
// The DOS names in the pattern's folder that match it, sorted.
std::vector<std::string> matching_names(const std::string& pattern);
// "X:" of a full name.
std::string drive_of(const std::string& name);
// The alternate file, an open data file or an open index file.
bool file_in_use(const std::string& full);
bool exists_on_host(const std::string& dos_name);

void print_star_refusal();
void print_no_match(const std::string& name);
void print_currently_open(const std::string& name);
// The line that says a list was cut at file_list_size names.
void print_cut_off(size_t total, const char* verb);

}  // namespace catalogue
