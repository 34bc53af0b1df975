// BROWSE: the records of the selected work area one a line, as many as the
// screen holds, the fields in columns panned sideways when they do not all
// fit. The current record's line is a form of GET fields edited with READ's
// field editor; leaving the line stores it as EDIT stores a record.
//
//   row 0      RECORD # 00005    INSERT  DELETED
//   row 1      the field names over their columns
//   rows 2-24  one record a line, ":" between the columns
//
// Keys: Up/Down (Ctrl-E/Ctrl-X) a record, PgUp/PgDn a screen, Left/Right
// and Enter within the line, Ctrl-B/Ctrl-Z pan one field right/left (and
// Enter past the last column shown pans, or goes to the next record's
// first field); Ctrl-U marks or unmarks the line's record; Ctrl-W
// (Ctrl-End) stores and ends; Esc and Ctrl-Q end without storing the line.
#include <algorithm>
#include <cstring>

#include "commands/screen/interact.h"
#include "commands/screen/read.h"
#include "commands/screen/record_screen.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/screen.h"
#include "forms/field_editor.h"
#include "forms/say.h"
#include "platform/ascii.h"
#include "values/stack.h"

namespace {

constexpr int first_line_row = 2;
constexpr int line_count = 23;
// A column is at most this wide; a wider character field shows (and edits)
// its first characters.
constexpr int widest_column = 78;

struct BrowseState {
  int fields[dbf_max_fields];  // the fields shown, in column order
  int field_total = 0;
  int first = 0;                     // first column on the screen
  int shown = 0;                     // columns on the screen
  int col_at[dbf_max_fields];        // screen column of each column shown
  int column_field[dbf_max_fields];  // editor field -> column
  uint32_t top = 0, cur = 0;         // record of the first line; the current record
  uint32_t lines[line_count];        // record of each line, 0: none
  bool deleted = false;
};
BrowseState bs;

int value_width(const FieldDescriptor& f) {
  return std::min(static_cast<int>(f.length), widest_column);
}
int column_width(int field) {
  const FieldDescriptor& f = current().header.fields[field];
  int name = static_cast<int>(strnlen(f.name, dbf_name_length));
  return std::max(value_width(f), name);
}

void lay_out_columns() {
  int x = 0;
  bs.shown = 0;
  for (int c = bs.first; c < bs.field_total; ++c) {
    int w = column_width(bs.fields[c]);
    if (bs.shown > 0 && x + w > 80) break;
    bs.col_at[bs.shown++] = x;
    x += w + 1;
  }
}

void put_at(int row, int col, const uint8_t* text, int n) {
  goto_rc(row, col);
  for (int i = 0; i < n && col + i < 80; ++i) screen_put(text[i] ? text[i] : ' ');
}

void draw_headings() {
  use_normal();
  for (int s = 0; s < bs.shown; ++s) {
    const FieldDescriptor& f = current().header.fields[bs.fields[bs.first + s]];
    put_at(1, bs.col_at[s], reinterpret_cast<const uint8_t*>(f.name),
           static_cast<int>(strnlen(f.name, dbf_name_length)));
  }
}

void draw_line(int row) {
  WorkArea& wa = current();
  const uint8_t* rec = record_bytes(wa);
  for (int s = 0; s < bs.shown; ++s) {
    int i = bs.fields[bs.first + s];
    const FieldDescriptor& f = wa.header.fields[i];
    put_at(row, bs.col_at[s], rec + field_offset(wa.header, i), value_width(f));
    int end = bs.col_at[s] + column_width(i);
    if (s + 1 < bs.shown && end < 80) put_at(row, end, reinterpret_cast<const uint8_t*>(":"), 1);
  }
}

// Redraws the screen from record bs.top, noting the record of each line;
// the current record is positioned again afterwards.
void draw_screen() {
  clear_screen();
  show_record_line(bs.cur);
  lay_out_columns();
  draw_headings();
  WorkArea& wa = current();
  std::fill(bs.lines, bs.lines + line_count, 0u);
  go_record(bs.top);
  for (int l = 0; l < line_count; ++l) {
    bs.lines[l] = wa.record_number;
    draw_line(first_line_row + l);
    skip_records(1);
    if (wa.at_eof) break;
  }
  go_record(bs.cur);
}

int line_of(uint32_t rec) {
  for (int l = 0; l < line_count; ++l)
    if (bs.lines[l] == rec) return l;
  return -1;
}

// The current record's line as a form: a GET for each column shown.
void register_line(int row) {
  clear_gets();
  at_state.say_to_screen = true;
  int n = 0;
  for (int s = 0; s < bs.shown; ++s) {
    int i = bs.fields[bs.first + s];
    const FieldDescriptor& f = current().header.fields[i];
    if (field_type(f) != 'C' && f.length > widest_column) continue;  // not editable here
    at_position(row, bs.col_at[s]);
    register_field_get(i, widest_column);
    bs.column_field[n++] = s;
  }
}

// Makes the current record's line visible, moving the window when the
// record is above it (it becomes the first line) or below it (the last).
void bring_into_view(bool moved_down) {
  if (line_of(bs.cur) >= 0) return;
  if (!moved_down) {
    bs.top = bs.cur;
    return;
  }
  WorkArea& wa = current();
  skip_records(-(line_count - 1));
  bs.top = wa.record_number;
  go_record(bs.cur);
}

enum class LineExit { up, down, page_up, page_down, pan_right, pan_left, passed, finish, abandon };

// The column of the editor's current field.
int current_column() {
  return editor.field_index < editor.field_count ? bs.column_field[editor.field_index] : 0;
}

// Edits the current line, starting in column *column; returns how it was
// left, the field being edited stored (except for abandon), and in *column
// the column it was left from.
LineExit edit_line(int* column) {
  int start_column = *column;
  build_field_table();
  editor.insert_mode = false;
  editor.done = false;
  if (editor.field_count == 0) return LineExit::finish;
  editor.field_index = 0;
  for (int k = 0; k < editor.field_count; ++k)
    if (bs.column_field[k] <= start_column) editor.field_index = k;
  show_deleted_mark(bs.deleted);
  if (test_switch(switch_attributes)) use_enhanced();
  enter_field();
  for (;;) {
    if (editor.done) return LineExit::passed;
    uint8_t k = read_key();
    LineExit how;
    switch (k) {
      case key::esc:
      case key::ctrl_q:
        return LineExit::abandon;
      case key::ctrl_u:
        bs.deleted = !bs.deleted;
        show_deleted_mark(bs.deleted);
        if (test_switch(switch_attributes)) use_enhanced();
        goto_rc(editor.field_row, editor.field_col + std::max(editor.cursor, 0));
        continue;
      case key::up:
      case key::ctrl_e:
        how = LineExit::up;
        break;
      case key::down:
      case key::ctrl_x:
        how = LineExit::down;
        break;
      case key::pgup:
      case key::ctrl_r:
        how = LineExit::page_up;
        break;
      case key::pgdn:
      case key::ctrl_c:
        how = LineExit::page_down;
        break;
      case key::ctrl_b:
        how = LineExit::pan_right;
        break;
      case key::ctrl_z:
        how = LineExit::pan_left;
        break;
      case key::ctrl_w:
      case key::ctrl_end:
        how = LineExit::finish;
        break;
      case key::left:
      case key::ctrl_s:
        if (editor.field_index == 0 && editor.cursor <= 0 && bs.first > 0) {
          how = LineExit::pan_left;
          break;
        }
        editor_key(k);
        continue;
      default:
        editor_key(k);
        continue;
    }
    *column = current_column();
    if (store_field_and_leave()) return how;
  }
}

void choose_fields(int names) {
  const DbfHeader& h = current().header;
  bs.field_total = 0;
  if (names == 0) {
    for (int i = 0; i < field_count(h); ++i) bs.fields[bs.field_total++] = i;
    return;
  }
  if (names > dbf_max_fields) raise_error(err_bad_dcode);
  // The names lie on the stack, the last one on top.
  for (int n = names - 1; n >= 0; --n) {
    char* name = pop_name();
    if (name[0] && name[1] == '.') name += 2;
    upper_case(name);
    int offset;
    int i = find_field(h, name, &offset);
    if (i < 0) raise_error(err_field_not_found, name);
    bs.fields[n] = i;
  }
  bs.field_total = names;
}

// Moves the current record by n (records, in index order when an index is
// open); false when there was nowhere to go.
bool move_by(int n) {
  WorkArea& wa = current();
  uint32_t before = bs.cur;
  skip_records(n);
  if ((wa.at_eof || wa.at_bof) && wa.record_number == before) {
    go_record(before);
    return false;
  }
  bs.cur = wa.record_number;
  if (wa.at_eof || wa.at_bof) go_record(bs.cur);
  return true;
}

void run_lines() {
  int column = 0;
  bool moved_down = true;
  for (;;) {
    bring_into_view(moved_down);
    draw_screen();
    int line = line_of(bs.cur);
    if (line < 0) {  // hidden by SET DELETED: start the window at it
      bs.top = bs.cur;
      continue;
    }
    register_line(first_line_row + line);
    bs.deleted = is_deleted();
    LineExit how = edit_line(&column);
    use_normal();
    if (how == LineExit::abandon) return;
    store_record_form(bs.deleted);
    clear_gets();
    bs.cur = current().record_number;
    switch (how) {
      case LineExit::finish:
        return;
      case LineExit::up:
        moved_down = false;
        move_by(-1);
        break;
      case LineExit::down:
        moved_down = true;
        move_by(1);
        break;
      case LineExit::page_up:
        moved_down = false;
        move_by(-line_count);
        break;
      case LineExit::page_down:
        moved_down = true;
        move_by(line_count);
        break;
      case LineExit::pan_right:
        if (bs.first + 1 < bs.field_total) bs.first += 1;
        column = 0;
        break;
      case LineExit::pan_left:
        if (bs.first > 0) bs.first -= 1;
        column = 0;
        break;
      case LineExit::passed:
        if (bs.first + bs.shown < bs.field_total) {
          bs.first += bs.shown;
          column = 0;
        } else {
          moved_down = true;
          if (move_by(1)) {
            bs.first = 0;
            column = 0;
          }
        }
        break;
      default:
        return;
    }
  }
}

}  // namespace

void run_browse(int names) {
  require_open();
  WorkArea& wa = current();
  bs = BrowseState{};
  choose_fields(names);
  if (record_count(wa.header) == 0) return;
  if (wa.record_number == 0 || wa.at_eof) go_bottom();
  if (wa.record_number == 0) return;
  go_record(wa.record_number);
  bs.cur = bs.top = wa.record_number;
  run_lines();
  clear_gets();
  use_normal();
  clear_screen();
  at_state.screen_row = at_state.screen_col = 0;
}
