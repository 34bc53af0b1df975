// The full-screen record commands (APPEND, EDIT, INSERT, BROWSE): a record
// of the selected work area put on the screen as a form of GET fields, edited
// with READ's field editor and stored through the same paths as APPEND
// BLANK, REPLACE and DELETE, so that the data file and every open index
// change exactly as those commands change them.
#pragma once

#include <cstdint>

#include "forms/get_list.h"

// Row 0 of a record screen: "RECORD # 00005" from column 0, READ's status
// text ("INSERT ") at column 18, the deletion mark "DELETED" at column 26.
inline constexpr int record_line_row = 0;
inline constexpr int deleted_mark_col = 26;
// Field names are shown in this many columns, the field after them.
inline constexpr int record_name_width = 10;

// How the user left the record on the screen.
enum class FormExit : uint8_t {
  next,      // PgDn, Ctrl-C: store, the next record
  previous,  // PgUp, Ctrl-R: store, the previous record
  passed,    // Enter (or typing) past the last field: store, go on
  finish,    // Ctrl-W, Ctrl-End: store, end the command
  abandon,   // Esc, Ctrl-Q: end without storing the record on the screen
  empty,     // Enter on a new record still blank: end without adding it
};

// One GET field of the form, for the current work area's record.
struct EntryField {
  int area = -1;  // 0 or 1; -1: the entry names a memory variable
  int index = -1, offset = 0, length = 0;
};
EntryField entry_field(const GetEntry& e);

// The record's "RECORD # nnnnn" line and its deletion mark.
void show_record_line(uint32_t record_number);
void show_deleted_mark(bool deleted);

// Registers one GET for field i of the current area at the @ position, as
// @ ... GET name does (delimiters and attributes of SET DELIMITERS and SET
// INTENSITY). width_limit, when above 0, limits a character field to that
// many editable characters (BROWSE's columns). blank: the field of a record
// not yet in the file, shown and listed blank.
void register_field_get(int i, int width_limit = 0, bool blank = false);

// The standard layout: the screen cleared, the record line, then one field
// a line, its name and its value; a record whose fields do not fit one a line
// has them one after the other. Registers the GETs; blank: for a record not
// yet in the file.
void draw_record_form(uint32_t record_number, bool blank);

// The entries naming fields of the current area made blank, on the screen
// too (a format procedure's form of a record not yet in the file).
void blank_current_fields();
// True when every entry naming a field of the current area is blank (a
// number counts as blank when it is zero).
bool current_fields_blank();

// Stores the field being edited as Enter stores it (a number is cut at the
// cursor: what was typed over the old text replaces it) and leaves the form;
// false when the field refused its text (a number too wide).
bool store_field_and_leave();

// Edits the GET list as a form until the user leaves it; is_new allows the
// early end of a blank new record (Enter on its first field). deleted is the
// record's mark, toggled by Ctrl-U; show_mark: shown on the record line.
FormExit edit_record_form(bool is_new, bool& deleted, bool show_mark);

// Stores the form into the current record: each field whose text changed,
// every other entry (memory variables) as READ stores it; the indexes of both
// areas are brought up to date as after REPLACE, and the deletion mark set.
void store_record_form(bool deleted);
