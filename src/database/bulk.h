// What the bulk data commands share: COPY, APPEND FROM, SORT, the structure
// commands, TOTAL, UPDATE, JOIN, PACK and INSERT.
//
// Their second file lives in the scratch area (area 2). Files they make are
// written whole: under a temporary name in the same folder (the final name
// followed by "~$$$", a name no program can give, since a program's
// extension has at most four characters, and one that file listings do not
// show), renamed to their name only once complete. A command cut short (an
// error, a signal, ESC answered Y, CLEAR) removes its temporary file, so a
// destination is either complete or untouched, never half-written.
//
// Field pairs tie a field of one file to a field of the other: the bytes
// taken from the source record and where they go in the target record.
#pragma once

#include <cstdint>
#include <string>

#include "database/dbf.h"
#include "database/workarea.h"

// What a pair does with its bytes.
enum PairKind : uint8_t {
  pair_copy = 'r',  // copied (numbers re-formatted to the target's width)
  pair_add = '+',   // added to the target's number
};

struct FieldPair {
  uint8_t kind;
  uint8_t source_area;  // JOIN: the area the bytes come from
  uint8_t source_field;
  uint8_t target_field;
  uint16_t source_offset;
  uint16_t target_offset;
  uint8_t source_width;
  uint8_t target_width;
};

inline constexpr int max_pairs = dbf_max_fields;

struct PairList {
  FieldPair items[max_pairs];
  int count = 0;
};

// The temporary name a whole file is written under.
std::string temporary_name(const char* name);

// A file written whole by one command outside the scratch area (SAVE TO,
// INDEX ON, REINDEX): the command makes it under temporary_name(name) and
// calls commit once it is complete and closed, which renames it over name
// (error 48 naming name when the rename fails). A command cut short before
// that (an error, a signal or ESC answered Y, which all leave through an
// exception) removes the temporary file on the way out, so the name keeps
// the file it had, or none, and never a part-written or empty one.
struct WholeFile {
  std::string name;
  std::string temp;
  bool committed = false;
  explicit WholeFile(const char* final_name) : name(final_name), temp(temporary_name(final_name)) {}
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();
  void commit();
};

// Makes the file named in the scratch area's file_name, with header h (its
// record count is set to 0), under its temporary name; records go to it
// through the scratch area. With keep_when_empty false the file replaces
// its name only when it received at least one record (TOTAL into an
// existing file that no group reached leaves that file as it was).
void create_scratch_file(const DbfHeader& h, bool keep_when_empty = true);
// Closes the scratch area; a file made by create_scratch_file is completed
// (records, end mark, header) and renamed to its name.
void finish_scratch_file();
// Closes the scratch area however a command left it: a file still being
// made is removed, a text file being read or written is closed (and a text
// file being written removed). Used when the run ends or is cleared.
void abandon_scratch();

// Text files of COPY TO ... SDF/DELIMITED and APPEND FROM ... SDF/DELIMITED:
// the scratch area's window is the transfer buffer, pos the position in it.
struct TextTransfer {
  int handle = -1;
  bool writing = false;
  std::string temp;  // the temporary name of a file being written
  int pos = 0;
  int valid = 0;       // bytes of the buffer read from the file
  bool ended = false;  // the file has no more bytes
};
extern TextTransfer text_transfer;

// The number written as text (len bytes of a field) re-formatted into a
// numeric field of the given width and decimals: out receives exactly width
// bytes, asterisks when it does not fit. Text that is no number is zero.
void reformat_number(const uint8_t* text, int len, int width, int decimals, uint8_t* out);
// field (a numeric field of width and decimals) = field + the number in
// text (len bytes), asterisks when the sum does not fit.
void add_number_into(uint8_t* field, int width, int decimals, const uint8_t* text, int len);

// Copies a field's bytes from source to target the way every bulk command
// moves a value: a numeric target re-formats the whole source number to its
// width and decimals (never a cut-off prefix of the digits); other targets
// take the smaller width's bytes and blanks after them.
void move_field(const FieldDescriptor& target, uint8_t* to, const uint8_t* from, int from_width);

// Upper-cases a name and cuts it to 10 characters into out[11].
void field_name_of(const char* text, char* out);

// Hooks of opcodes 28 (operand 0) and 76 (operand 0).
void copy_finish();
void append_from_next();

// Pops n field names (the last one on top) into names[0 .. n-1] in the order
// they were given, upper-cased and cut to 10 characters.
void pop_field_names(int n, char (*names)[dbf_name_length + 1]);
// The header of a target file made from the current area's structure: the
// whole header when n is 0, else the descriptors of the n names in their
// order (error 54 for a name the file does not have; a name given twice is
// taken once).
void target_structure(int n, const char (*names)[dbf_name_length + 1], DbfHeader& out);

// The structure that the structure file open in area a describes (as COPY
// STRUCTURE EXTENDED writes it), read and checked whole into out: error 63
// for no fields or more than 32, 54 for a missing structure field, a bad or
// repeated name, 55 for a bad type, width or decimals, 64 for records longer
// than 1,000 bytes. CREATE FROM and the data tool's import use it.
void structure_from_file(int a, DbfHeader& out);
