// Work areas: the open data files, their block windows and record positions.
//
// Area 0 is PRIMARY, area 1 SECONDARY; one of them is the current area. Area
// 2, the scratch area, is never selected by a program: the bulk commands open
// their source or target file in it. Every area reads and writes its file
// only through a window of six consecutive 512-byte blocks.
//
// Invariants:
// - An area is open exactly when its header image's field count is non-zero.
// - While record_loaded is set, record_pos is the start of the record last
//   positioned on, and the whole record (and the block after it when the
//   record ends on a block boundary) lies in the window. record_number is
//   that record's number, or 0 after a FIND that found nothing: the record
//   then stays loaded, and field reads, *, DELETE, RECALL and REPLACE still
//   act on it, as programs of the time expect.
// - record_loaded is clear only while an open file has never had a record
//   positioned (an empty file); fields then read as blanks.
// - Blocks first_block .. first_block + valid_blocks - 1 of the window are
//   written back whole when the window moves or the file closes, if dirty.
//   Window bytes the file did not hold when they were read read as blanks
//   inside the records and as the end-of-data mark after them, never as bytes
//   of another block.
#pragma once

#include <cstdint>

#include "database/dbf.h"
#include "values/small_number.h"

inline constexpr int area_primary = 0;
inline constexpr int area_secondary = 1;
inline constexpr int area_scratch = 2;
inline constexpr int area_total = 3;

inline constexpr int window_blocks = 6;
inline constexpr int window_size = window_blocks * dbf_block_size;
inline constexpr int file_name_size = 16;  // "X:" + 8 + 4 + terminator, with room
inline constexpr int index_slot_count = 7;
inline constexpr int field_text_size = 255;
inline constexpr int field_list_size = 40;
inline constexpr uint8_t field_list_end = 0xFF;

// One item of a field list (copy, add and join lists of the bulk commands,
// key items of an index). kind 0xFF ends a list.
struct FieldListEntry {
  uint8_t kind;
  uint8_t width;
  uint16_t offset;      // record offset of the bytes taken
  uint16_t descriptor;  // index of the field in its header image
};

struct WorkArea {
  DbfHeader header{};

  // Block window.
  // 32 bits: a file of 65,534 records of 1,000 bytes has blocks past 65,535.
  uint32_t first_block = 0;
  bool dirty = false;
  uint8_t valid_blocks = 0;
  uint8_t window[window_size]{};
  uint16_t record_pos = 0;     // current record's start inside window
  bool record_loaded = false;  // record_pos holds a record (see above)

  int file_handle = -1;
  char file_name[file_name_size] = "";
  uint16_t record_number = 0;  // 0: no current record
  bool at_eof = false;
  bool at_bof = false;
  bool data_changed = false;  // header date rewritten at close
  bool io_failed = false;     // a read, write or seek of this file failed
  // The record count in the file's own header: what it held when opened (-1
  // for a file this run created). Records appended since reach the header
  // only when the file closes, so after a failed write the file is cut back
  // to this many records and given its end mark (see io_error).
  int32_t stored_count = -1;
  uint32_t window_reads = 0;  // reads of the window since the file opened

  // Text work buffer and field list of the bulk and index commands.
  char field_text[field_text_size]{};
  FieldListEntry field_list[field_list_size + 1]{};

  // Fields changed by the command running now (REPLACE, READ): bit i is
  // field i. Index maintenance reads it to see whether a key field changed.
  uint32_t replaced_fields = 0;
  // The current record as it was before the command's first change.
  bool old_record_saved = false;
  uint8_t old_record[dbf_max_record_length]{};

  // Index side (areas 0 and 1): up to 7 index file names, slot 0 the master;
  // an empty slot ends the list. index_open is set while the master is open
  // (the index code sets and clears it).
  char index_names[index_slot_count][file_name_size]{};
  bool index_open = false;
};

extern WorkArea areas[area_total];
extern int current_area;

inline WorkArea& current() {
  return areas[current_area];
}
inline bool area_open(int a) {
  return field_count(areas[a].header) != 0;
}
inline uint8_t* record_bytes(WorkArea& wa) {
  return wa.window + wa.record_pos;
}
inline int area_number(const WorkArea& wa) {
  return static_cast<int>(&wa - areas);
}

// Start-up state: every area closed, no index, area 0 selected.
void reset_work_areas();

void select_area(int n);
inline void other_area() {
  current_area = 1 - current_area;
}
// Error 60 or 61 when the current area has no file.
void require_open();

// The file named in area a's file_name: opened, header checked, window on
// blocks 0 to 5, no current record, both flags set. A caller that has just
// written the file may give its first bytes (known of them, at most the
// window's size) instead of having them read again.
// read_only opens the file for reading only (the data tool's check and
// export, which never write).
void open_data_file(int a, const uint8_t* first_blocks = nullptr, long known = 0,
                    bool read_only = false);
// Makes a new file for area a named in its file_name with the given header
// image (from build_header): the file is created empty and gets its header,
// records and end-of-data mark when it is closed (a file with no records is
// 1,024 bytes). Error 48 when it cannot be created. create_as, when given, is
// the name the file is created under (a temporary name that the caller later
// renames to file_name); errors still name file_name.
void create_data_file(int a, const DbfHeader& h, const char* create_as = nullptr);
// Writes back the window, the end-of-data mark when records were appended and
// the header when anything changed, then closes the file.
void close_data_file(int a);
// Closes the current area's data file and its index.
void close_area();
// Closes every open area, the selected one first, then the scratch area, and
// keeps the selection. An error in one area does not stop the others from
// being closed; the first error is raised afterwards.
void close_all_databases();

// Makes record n of area a addressable (n may be record_count + 1).
void position_record(int a, uint32_t n);
// The current record changed in the window: dirty, and the record's blocks
// counted as valid so that they reach the file.
void record_changed(WorkArea& wa);

void go_top();
void go_bottom();
void go_record(uint32_t n);
void skip_records(int32_t n);
void skip_one(bool forward);
void append_blank(int a);
bool is_deleted();
void set_deletion(bool recall);

// For the statement plans: the named field of area a (upper case, as
// fetch_field takes it) read as a small number (values/small_number.h),
// setting the width and decimals of the field last pushed as fetch_field
// does. 0: the area has no such field; 1: out holds its value; -1: it is
// not a numeric field or its number does not fit.
int field_small_number(int a, const char* name, SmallNumber& out);

// Pushes the named field of area a as a value; false when the area is closed
// or has no such field (nothing is pushed then). The name is compared over
// at most 10 characters. Sets the width and decimals of the field last
// pushed.
bool fetch_field(int a, const char* name);
// Stores the value at vstack.operand_a into the named field of area a; false
// when the area is closed, has no such field or the types differ.
bool replace_field(int a, const char* name);
// Start of a command that replaces fields (REPLACE, READ): empties the
// replaced-field lists of areas 0 and 1 and forgets their saved records.
void begin_field_changes();
// True when the named field (up to 10 characters) was replaced by the current
// command in area a.
bool field_was_replaced(const WorkArea& wa, const char* name);

// Record state of the current area for EOF(), # and *.
bool area_at_eof();
uint32_t area_record_number();
bool area_record_deleted();
