// Pseudo-compiled command files: some applications were shipped with their
// source made unreadable. Each line's command word is replaced by one byte,
// 0x80 plus the word's number in the table below, the blanks after the word
// are dropped, and every byte of the rest of the line above 127 is
// complemented (255 - b): ASCII text becomes bytes of 0x80 and above, so the
// file reads as noise. CR LF stays as it is. dBASE II ran such files as
// they were; lines that do not start with a byte of 0x80 and above are plain
// source (the encoder left macro lines, TEXT blocks and ENDTEXT as written),
// so encoded and plain lines mix freely.
//
// This module knows the encoding and nothing of the compiler, so that
// whatever reads command files (the compiler, the run-time's own compile
// path) can use it.
#pragma once

#include <string>
#include <vector>

namespace pseudo_compiled {

// The command words in the order of their bytes: byte 0x80 + i stands for
// command_words[i]. The numbers are those of the jump table dBASE II used
// to run such a file, which fixes the order.
inline constexpr const char* command_words[] = {
    "IF",       "ELSE",    "ENDIF",  "DO",      "ENDDO",    "CASE",   "OTHERWISE", "ENDCASE",
    "DO WHILE", "DO CASE", "STORE",  "?",       "RELEASE",  "RETURN", "SELECT",    "@",
    "ACCEPT",   "APPEND",  "BROWSE", "CALL",    "CANCEL",   "CHANGE", "CLEAR",     "COPY",
    "COUNT",    "CREATE",  "DELETE", "DISPLAY", "CONTINUE", "EDIT",   "EJECT",     "ERASE",
    "GO",       "FIND",    "HELP",   "INDEX",   "INPUT",    "INSERT", "JOIN",      "LIST",
    "LOAD",     "LOCATE",  "LOOP",   "MODIFY",  "PACK",     "POKE",   "QUIT",      "READ",
    "RECALL",   "REINDEX", "REMARK", "RENAME",  "REPLACE",  "REPORT", "RESET",     "RESTORE",
    "SAVE",     "SET",     "SKIP",   "SORT",    "SUM",      "TEXT",   "TOTAL",     "UNLOCK",
    "UPDATE",   "USE",     "WAIT",
};
inline constexpr int command_word_count = sizeof(command_words) / sizeof(command_words[0]);
inline constexpr unsigned char first_word_byte = 0x80;
static_assert(command_word_count == 67, "bytes 0x80 to 0xC2 name command words");

// A line whose first byte is 0x80 or above is encoded.
bool is_encoded(const std::string& line);

// The source an encoded LINE (without its CR LF) stands for: the command
// word, a blank and the rest with its high bytes complemented ("??" keeps
// its two question marks together). False, and a message in FAULT naming
// the byte, when the first byte is no command word.
bool decode_line(const std::string& line, std::string& text, std::string& fault);

struct Fault {
  int line;  // 1 for the first line
  std::string message;
};

// Replaces every encoded line of LINES (a file's lines without CR LF) by the
// source it stands for. The lines of a TEXT block are never decoded: they
// are printed as written, whatever their first byte. A line whose first byte
// is no command word becomes empty and is reported.
std::vector<Fault> decode_lines(std::vector<std::string>& lines);

// The readable source of LINES: decoded, then indented by block as a
// programmer would write it, three blanks a level (IF, ELSE, DO WHILE,
// DO CASE, CASE, OTHERWISE; DO CASE's CASEs one level in, their commands
// two), each line ended by LF. Lines of a TEXT block and continuation lines
// are kept as written. FAULTS receives the lines that cannot be decoded.
std::string readable_source(std::vector<std::string> lines, std::vector<Fault>& faults);

}  // namespace pseudo_compiled
