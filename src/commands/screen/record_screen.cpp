/*
 * The standard record form and the form-editing steps shared by APPEND, EDIT, INSERT and BROWSE.
 * Each field of the current work area is drawn as a name label and a GET named with its area
 * prefix. The GET list is then run through the field editor, and the values are written back to
 * the record. entry_field resolves a GET entry to a database field by name and type, and the
 * blanking, blank-test and storing steps all use it. edit_record_form must follow the GET
 * registration, since it builds the field table from the GET list, and store_record_form must
 * follow it while editor.fields still holds those entries.
 */
#include "commands/screen/record_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/screen/read.h"
#include "core/run_state.h"
#include "database/indexing.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "forms/field_editor.h"
#include "forms/say.h"
#include "values/stack.h"

namespace {

// The last cell of the screen, counted from row 0, column 0.
constexpr int last_cell = 24 * 80 + 79;

void put_text_at(int row, int col, const char* text) {
  goto_rc(row, col);
  for (const char* c = text; *c; ++c) screen_put(static_cast<uint8_t>(*c));
}

// Cells the field line of field f takes: its name, the delimiters when they
// are shown, its value.
int field_line_length(const FieldDescriptor& f) {
  // For example, with delimiters shown, a 20-character field takes record_name_width + 22 cells.
  return record_name_width + (test_switch(switch_delimiters) ? 2 : 0) + f.length;
}

// The screen offsets (row * 80 + column) of every field line: one a line
// from row 1 when that fits, else one after the other with a blank between.
void lay_out_fields(const DbfHeader& h, int* starts) {
  // First layout: each field line starts its own row, and a long line is rounded up to whole rows;
  // pos ends just past the last row used.
  int n = field_count(h);
  int pos = 80;
  for (int i = 0; i < n; ++i) {
    starts[i] = pos;
    int rows = (field_line_length(h.fields[i]) + 79) / 80;
    pos += rows * 80;
  }
  // The test passes when pos <= 2000, that is, rows 1 to 24. For example, 24 one-row fields give
  // pos = 2000 and keep this layout, while 30 give 2480 and fall back to the packed layout.
  if (pos - 80 <= last_cell + 1 - 80) return;
  // Packed layout: each field line follows the previous one after a single blank cell, wrapping
  // across rows.
  pos = 80;
  for (int i = 0; i < n; ++i) {
    starts[i] = pos;
    pos += field_line_length(h.fields[i]) + 1;
  }
}

// A numeric value of only spaces, zeros and points counts as blank, so "  0.00" does. An empty
// text is blank too.
bool blank_text(const uint8_t* v, char type) {
  for (; *v; ++v) {
    bool blank = *v == ' ' || (type == 'N' && (*v == '0' || *v == '.'));
    if (!blank) return false;
  }
  return true;
}

// A negative editor cursor is put at the field's first cell.
void restore_cursor() {
  goto_rc(editor.field_row, editor.field_col + std::max(editor.cursor, 0));
}

}  // namespace

// The 'P.'/'S.' prefix of an area-qualified name is skipped, and at most dbf_name_length
// characters are used as the key. A field matches only when its type equals the value's type byte.
// When nothing matches, f keeps its default-constructed area.
EntryField entry_field(const GetEntry& e) {
  EntryField f;
  const uint8_t* a = vstack.area;
  int kind = a[e.name];
  const char* name = reinterpret_cast<const char*>(a + e.name + 1);
  if (kind != get_kind_plain) name += 2;
  char key[dbf_name_length + 1];
  int n = 0;
  for (; n < dbf_name_length && name[n]; ++n) key[n] = name[n];
  key[n] = 0;
  auto in_area = [&](int area) {
    if (!area_open(area)) return false;
    int i = find_field(areas[area].header, key, &f.offset);
    if (i < 0 || field_type(areas[area].header.fields[i]) != static_cast<char>(a[e.value]))
      return false;
    f.area = area;
    f.index = i;
    f.length = areas[area].header.fields[i].length;
    return true;
  };
  switch (kind) {
    case get_kind_plain:
      // An unqualified name is looked up in the current area first, then in the other one.
      if (!in_area(current_area)) in_area(1 - current_area);
      break;
    case get_kind_primary:
    case get_kind_secondary:
      // The area number is the kind's distance from get_kind_primary.
      in_area(kind - get_kind_primary);
      break;
    default:
      break;
  }
  return f;
}

void show_record_line(uint32_t record_number) {
  use_normal();
  char line[24];
  // Record 5 gives "RECORD # 00005"; the 24 bytes hold any 32-bit number.
  std::snprintf(line, sizeof line, "RECORD # %05u", static_cast<unsigned>(record_number));
  put_text_at(record_line_row, 0, line);
}

void show_deleted_mark(bool deleted) {
  use_normal();
  put_text_at(record_line_row, deleted_mark_col, deleted ? "DELETED" : "       ");
}

void register_field_get(int i, int width_limit, bool blank) {
  const FieldDescriptor& f = current().header.fields[i];
  // The "P." or "S." prefix ties the GET to this area when it is resolved and stored.
  char name[dbf_name_length + 3] = {current_area == area_primary ? 'P' : 'S', '.'};
  std::memcpy(name + 2, f.name, dbf_name_length);
  name[dbf_name_length + 2] = 0;
  char picture[field_buffer_size];
  // Only character fields longer than a positive width_limit are cut, through a picture of
  // width_limit X's.
  bool cut = width_limit > 0 && field_type(f) == 'C' && f.length > width_limit;
  if (cut) {
    std::memset(picture, 'X', static_cast<size_t>(width_limit));
    picture[width_limit] = 0;
  }
  if (test_switch(switch_attributes)) use_enhanced();
  // A blank GET pushes the type byte and f.length spaces as its value, so the record's contents
  // are not read.
  if (blank) {
    push_byte(static_cast<uint8_t>(field_type(f)));
    for (int k = 0; k < f.length; ++k) push_byte(' ');
    end_value();
    output.last_field_width = f.length;
    output.last_field_decimals = f.decimals;
    register_field_value(name, cut ? picture : nullptr);
  } else {
    register_get(name, cut ? picture : nullptr);
  }
  if (test_switch(switch_attributes)) use_normal();
}

void draw_record_form(uint32_t record_number, bool blank) {
  clear_screen();
  show_record_line(record_number);
  const DbfHeader& h = current().header;
  int starts[dbf_max_fields];
  lay_out_fields(h, starts);
  for (int i = 0; i < field_count(h); ++i) {
    at_position(starts[i] / 80, starts[i] % 80);
    use_normal();
    char label[dbf_name_length + 1];
    std::snprintf(label, sizeof label, "%-10.10s", h.fields[i].name);
    for (const char* c = label; *c; ++c) say_char(static_cast<uint8_t>(*c));
    if (test_switch(switch_delimiters)) say_char(at_state.left_delimiter);
    register_field_get(i, 0, blank);
    if (test_switch(switch_delimiters)) say_char(at_state.right_delimiter);
  }
}

void blank_current_fields() {
  // Value bytes are overwritten in place, keeping their length, and the same cells on the screen
  // are blanked. Entries of other areas and of memory variables are left as they are.
  for (int pos = get_top(); pos < get_list_empty;) {
    GetEntry e;
    pos = read_get_entry(pos, e);
    EntryField f = entry_field(e);
    if (f.area != current_area) continue;
    uint8_t* v = vstack.area + e.value + 1;
    int n = static_cast<int>(std::strlen(reinterpret_cast<char*>(v)));
    std::memset(v, ' ', static_cast<size_t>(n));
    if (test_switch(switch_attributes)) use_enhanced();
    goto_rc(e.row, e.col);
    for (int k = 0; k < n; ++k) screen_put(' ');
    use_normal();
  }
}

bool current_fields_blank() {
  for (int pos = get_top(); pos < get_list_empty;) {
    GetEntry e;
    pos = read_get_entry(pos, e);
    if (entry_field(e).area != current_area) continue;
    if (!blank_text(vstack.area + e.value + 1, static_cast<char>(vstack.area[e.value])))
      return false;
  }
  return true;
}

namespace {

// A new record not yet typed into: every field blank, the field being
// edited too.
bool form_untouched() {
  for (int i = 0; i < editor.length; ++i)
    if (editor.buffer[i] != ' ') return false;
  return current_fields_blank();
}

}  // namespace

// Enter asks the editor to store the field and move on. If it stays on the same field without
// finishing, the caller keeps editing. On success done marks the form as ended.
bool store_field_and_leave() {
  int before = editor.field_index;
  editor_key(key::enter);
  if (!editor.done && editor.field_index == before) return false;
  editor.done = true;
  return true;
}

FormExit edit_record_form(bool is_new, bool& deleted, bool show_mark) {
  build_field_table();
  editor.insert_mode = false;
  editor.field_index = 0;
  editor.done = false;
  if (show_mark) show_deleted_mark(deleted);
  if (test_switch(switch_attributes)) use_enhanced();
  if (editor.field_count == 0) return FormExit::finish;
  enter_field();
  for (;;) {
    // done set by the editor means Enter went past the last field.
    if (editor.done) return FormExit::passed;
    uint8_t k = read_key();
    switch (k) {
      case key::esc:
      case key::ctrl_q:
        return FormExit::abandon;
      case key::ctrl_u:
        deleted = !deleted;
        if (show_mark) show_deleted_mark(deleted);
        if (test_switch(switch_attributes)) use_enhanced();
        restore_cursor();
        continue;
      case key::pgdn:
      case key::ctrl_c:
        if (store_field_and_leave()) return FormExit::next;
        continue;
      case key::pgup:
      case key::ctrl_r:
        if (store_field_and_leave()) return FormExit::previous;
        continue;
      case key::ctrl_w:
      case key::ctrl_end:
        if (store_field_and_leave()) return FormExit::finish;
        continue;
      case key::enter:
        // Enter on the first field of an untouched new record ends the form with nothing to store.
        if (is_new && editor.field_index == 0 && form_untouched()) return FormExit::empty;
        break;
      default:
        break;
    }
    editor_key(k);
  }
}

void store_record_form(bool deleted) {
  begin_field_changes();
  bool changed = false;
  // A value equal to the loaded record's bytes is skipped, so an unchanged field neither rewrites
  // the record nor triggers index upkeep. Entries with no matching field, such as memory
  // variables, are always stored.
  for (int i = 0; i < editor.field_count; ++i) {
    const GetEntry& e = editor.fields[i];
    EntryField f = entry_field(e);
    if (f.area >= 0) {
      WorkArea& wa = areas[f.area];
      const char* value = reinterpret_cast<const char*>(vstack.area + e.value + 1);
      bool same = wa.record_loaded && static_cast<int>(std::strlen(value)) == f.length &&
                  std::memcmp(value, record_bytes(wa) + f.offset, f.length) == 0;
      if (same) continue;
    }
    changed |= store_get_entry(e);
  }
  // As after READ: every open index of both areas follows the fields that
  // changed (each listed index is opened in turn, so only when one did).
  if (changed) {
    index_replace(current());
    other_area();
    index_replace(current());
    other_area();
  }
  // The record's mark is changed only when it differs from the form's.
  if (deleted != is_deleted()) set_deletion(!deleted);
}
