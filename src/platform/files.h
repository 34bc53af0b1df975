// Byte-stream files under DOS-style names.
//
// A name may start with a drive letter and a colon ("B:SALES.DBF"). Each drive
// letter maps to a host directory (set with --drive X=DIR); an unmapped letter
// means the current directory, and a name without a drive uses the default
// drive. A name is matched case-insensitively against the files that exist in
// its directory; a new file is created under the upper-case name. A name that
// holds a path separator or ".." is refused, so that no name can reach outside
// its drive's directory.
//
// Every operation goes through the file system in place (file_system.h:
// the host's, or an in-memory or fault-injecting one in tests) and reports
// failure as -1.
//
// The short-read rule: a read that returns fewer bytes than asked is not a
// failure, and the part of the buffer the file did not fill (past its end)
// is set to the fill byte the caller names (0 unless it names another), never
// left holding what an earlier read put there. A reader that would misread
// zeros names a byte that stops it cleanly (the code cache: an unassigned
// opcode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Drive table. Letters are 'A' to 'Z'. The current drive, used for names
// given without one, is set from --default-drive at start and by SET
// DEFAULT; this is its one home.
void map_drive(char letter, const std::string& host_dir);
void set_current_drive(char letter);
char current_drive();

// Resolves a DOS name to a host path; empty when the name is refused. When
// the file does not exist the returned path carries the upper-case name.
std::string host_path(const std::string& dos_name);

// True when both names lead to one host file: the same device and inode, or,
// when either does not exist, the same resolved host path. Two drive letters
// mapped to one folder, an unmapped letter (the current directory) and names
// that differ only in case all reach the same file.
bool same_file(const std::string& dos_name, const std::string& other_dos_name);

int file_open(const std::string& dos_name, OpenMode mode);
int file_create(const std::string& dos_name);
// Opens a file named by a host path (the program files, whose prefix is given
// on the command line by the user and may name any directory).
int file_open_host(const std::string& path);
long file_read(int handle, void* buffer, unsigned count, uint8_t fill = 0);
long file_write(int handle, const void* buffer, unsigned count);
long file_seek(int handle, uint32_t offset);
long file_size(int handle);
int file_truncate(int handle, uint32_t length);
// The largest size the process may give a file (its file-size limit), or
// the largest value of the type when there is none. A write that would pass
// it writes only the bytes below it.
uint64_t file_size_limit();
int file_close(int handle);
int file_delete(const std::string& dos_name);
int file_rename(const std::string& from, const std::string& to);

// DOS 8.3 wildcard matching: "*" fills the rest of the name or extension part
// with "?", and "?" matches any one character or the end of the part.
bool dos_name_matches(const std::string& pattern, const std::string& name);

// The names (upper-cased, as DOS shows them) of the plain files in the
// pattern's directory that match it, sorted. Host files whose names do not fit
// 8.3 are not visible.
std::vector<std::string> find_files(const std::string& dos_pattern);

// The host path with every symbolic link, "." and ".." resolved (realpath),
// or the path unchanged when it cannot be resolved (a file that does not
// exist).
std::string canonical_host_path(const std::string& path);

// True when the host path names a directory entry of any kind (a dangling
// symbolic link included).
bool host_entry_exists(const std::string& path);

// Makes the operating system write back its disk buffers.
void flush_disk_buffers();

}  // namespace platform
