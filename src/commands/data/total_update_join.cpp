// TOTAL ON key TO file (21 set-up, 123 per record), UPDATE FROM file ON key
// (7) and JOIN WITH SECONDARY TO file (0 set-up, 70 per record pair). TOTAL
// and JOIN end with opcode 28 (operand 2, or 1 for JOIN's loop), which
// completes the new file.
//
// Records marked deleted: TOTAL and JOIN take the records the program's
// record loop gives them (with SET DELETED OFF the deleted ones too, as
// COPY does); UPDATE neither applies a deleted source record nor updates a
// deleted target record.
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/index_keys.h"
#include "database/indexing.h"
#include "machine/control.h"
#include "platform/files.h"
#include "values/stack.h"

void op_reindex();

namespace {

struct KeyPair {
  KeyList source;  // the key items in the file the records come from
  KeyList target;  // the same expression in the other file
  uint8_t source_key[ndx_max_key_length];
  uint8_t target_key[ndx_max_key_length];
};

struct TotalState {
  int source_area = 0;
  bool first = true;  // no group written yet
  KeyPair keys;
  PairList pairs;
};
TotalState totalling;

struct UpdateState {
  KeyPair keys;  // source: the FROM file, target: the current file
  PairList pairs;
  bool changes_keys = false;   // a pair's target field is in a listed index's key
  bool indexes_stale = false;  // marked before the first change of a record
};
UpdateState updating;

struct JoinState {
  PairList pairs;
};
JoinState joining;

// Order of a key a against a key b built by another file's key items (they
// may differ in length when the fields do). Numeric keys compare as
// numbers. Character keys byte by byte; with SET EXACT off a key that leads
// the other compares equal to it, with SET EXACT on only the same bytes.
int compare_keys(const uint8_t* a, int la, bool a_numeric, const uint8_t* b, int lb,
                 bool b_numeric) {
  if (a_numeric && b_numeric) return compare_numeric(a, b);
  int n = la < lb ? la : lb;
  int c = std::memcmp(a, b, static_cast<size_t>(n));
  if (c != 0) return c;
  if (la == lb) return 0;
  if (la < lb) return test_switch(switch_exact) ? -1 : 0;
  return 1;
}

int compare_pair(KeyPair& k) {
  return compare_keys(k.source_key, k.source.length, k.source.numeric_width != 0, k.target_key,
                      k.target.length, k.target.numeric_width != 0);
}

void pop_key_expression(char* out) {
  const char* text = value_text(pop_value());
  size_t len = strnlen(text, field_text_size - 1);
  std::memcpy(out, text, len);
  out[len] = 0;
}

void add_pair(PairList& list, uint8_t kind, const DbfHeader& from, int source_field,
              const DbfHeader& to, int target_field) {
  FieldPair& p = list.items[list.count++];
  p.kind = kind;
  p.source_field = static_cast<uint8_t>(source_field);
  p.target_field = static_cast<uint8_t>(target_field);
  p.source_offset = static_cast<uint16_t>(field_offset(from, source_field));
  p.target_offset = static_cast<uint16_t>(field_offset(to, target_field));
  p.source_width = from.fields[source_field].length;
  p.target_width = to.fields[target_field].length;
}

bool has_pair_for_target(const PairList& list, int target_field) {
  for (int i = 0; i < list.count; ++i)
    if (list.items[i].target_field == target_field) return true;
  return false;
}

// How the pairs act on a target record.
enum PairMode {
  start_group,   // TOTAL, a new group: every pair moves its value
  add_to_group,  // TOTAL, the same group: "+" pairs add, the others stay
  update_record  // UPDATE: "+" pairs add, "r" pairs move their value
};

void apply_pairs(const PairList& list, const DbfHeader& to, uint8_t* target, const uint8_t* source,
                 PairMode mode) {
  for (int i = 0; i < list.count; ++i) {
    const FieldPair& p = list.items[i];
    const FieldDescriptor& f = to.fields[p.target_field];
    const uint8_t* from = source + p.source_offset;
    uint8_t* into = target + p.target_offset;
    if (p.kind == pair_add && mode != start_group)
      add_number_into(into, f.length, f.decimals, from, p.source_width);
    else if (p.kind == pair_add || mode != add_to_group)
      move_field(f, into, from, p.source_width);
  }
}

// ---- TOTAL

void total_pairs(int n, const char (*names)[dbf_name_length + 1]) {
  const DbfHeader& from = areas[totalling.source_area].header;
  const DbfHeader& to = areas[area_scratch].header;
  PairList& list = totalling.pairs;
  list.count = 0;
  int offset;
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      int t = find_field(to, names[i], &offset);
      if (t < 0) raise_error(err_field_not_found, names[i]);
      if (field_type(to.fields[t]) != 'N') continue;
      int f = find_field(from, names[i], &offset);
      if (f < 0) raise_error(err_field_not_found, names[i]);
      if (field_type(from.fields[f]) == 'N' && !has_pair_for_target(list, t))
        add_pair(list, pair_add, from, f, to, t);
    }
  } else {
    for (int f = 0; f < field_count(from); ++f) {
      int t = find_field(to, from.fields[f].name, &offset);
      if (t >= 0 && field_type(from.fields[f]) == 'N' && field_type(to.fields[t]) == 'N')
        add_pair(list, pair_add, from, f, to, t);
    }
  }
  for (int f = 0; f < field_count(from); ++f) {
    int t = find_field(to, from.fields[f].name, &offset);
    if (t >= 0 && !has_pair_for_target(list, t) &&
        field_type(from.fields[f]) == field_type(to.fields[t]))
      add_pair(list, pair_copy, from, f, to, t);
  }
}

// ---- UPDATE

struct UpdatePlan {
  int replace_pairs;
  int add_names;
  bool random;
};

void update_pairs(const UpdatePlan& plan, const char (*add_names)[dbf_name_length + 1],
                  const char (*replace_names)[2][dbf_name_length + 1]) {
  const DbfHeader& to = current().header;
  const DbfHeader& from = areas[area_scratch].header;
  PairList& list = updating.pairs;
  list.count = 0;
  int offset;
  for (int i = 0; i < plan.add_names; ++i) {
    int t = find_field(to, add_names[i], &offset);
    int f = find_field(from, add_names[i], &offset);
    if (t < 0 || f < 0) raise_error(err_bad_field_name, add_names[i]);
    if (field_type(to.fields[t]) != 'N' || field_type(from.fields[f]) != 'N')
      raise_error(err_bad_field_type, add_names[i]);
    if (list.count < max_pairs) add_pair(list, pair_add, from, f, to, t);
  }
  for (int i = 0; i < plan.replace_pairs; ++i) {
    const char* source_name = replace_names[i][0];
    const char* target_name = replace_names[i][1];
    int t = find_field(to, target_name, &offset);
    if (t < 0) raise_error(err_bad_field_name, target_name);
    int f = find_field(from, source_name, &offset);
    if (f < 0) raise_error(err_bad_field_name, source_name);
    if (field_type(to.fields[t]) != field_type(from.fields[f]))
      raise_error(err_bad_field_type, target_name);
    if (list.count < max_pairs) add_pair(list, pair_copy, from, f, to, t);
  }
}

void build_source_key() {
  WorkArea& s = areas[area_scratch];
  build_key(s.header, updating.keys.source, record_bytes(s), updating.keys.source_key);
}

void build_target_key() {
  WorkArea& wa = current();
  build_key(wa.header, updating.keys.target, record_bytes(wa), updating.keys.target_key);
}

// The next source record that is not deleted, from record r on; false when
// there is none.
bool source_record(uint32_t r) {
  WorkArea& s = areas[area_scratch];
  for (; r <= record_count(s.header); ++r) {
    position_record(area_scratch, r);
    if (record_bytes(s)[0] != dbf_deleted) {
      s.record_number = static_cast<uint16_t>(r);
      build_source_key();
      return true;
    }
  }
  return false;
}

// The next target record that is not deleted (in index order when an index
// is open); false at the end.
bool next_target() {
  WorkArea& wa = current();
  do {
    skip_one(true);
    if (wa.at_eof) return false;
  } while (is_deleted());
  build_target_key();
  return true;
}

// Before the first record changes, the indexes whose keys the pairs change
// are marked stale: an UPDATE stopped before its rebuild leaves them refused
// as damaged instead of trusted with the old keys.
void apply_update() {
  WorkArea& wa = current();
  if (updating.changes_keys && !updating.indexes_stale) {
    mark_indexes_stale(wa);
    updating.indexes_stale = true;
  }
  apply_pairs(updating.pairs, wa.header, record_bytes(wa), record_bytes(areas[area_scratch]),
              update_record);
  record_changed(wa);
  wa.data_changed = true;
}

// RANDOM: the target record whose key the source key leads, through the
// master index; 0 when none or deleted.
uint16_t find_target() {
  WorkArea& wa = current();
  IndexTree& t = index_of(wa).tree;
  ndx_set_key(t, updating.keys.source_key, updating.keys.source.length, true);
  t.carry_record = 0;
  uint16_t found = ndx_search(t);
  if (found == 0) return 0;
  if (found > record_count(wa.header)) ndx_damaged(t);
  wa.record_number = found;
  position_record(current_area, found);
  return is_deleted() ? 0 : found;
}

void update_random() {
  for (uint32_t r = 1; source_record(r); r = areas[area_scratch].record_number + 1u) {
    keyboard_check();
    if (find_target() != 0) apply_update();
  }
}

// Both files in key order. When the target runs out, the source records
// left have nothing to update and are passed over.
void update_sequential() {
  WorkArea& wa = current();
  while (is_deleted() && !wa.at_eof) skip_one(true);
  if (wa.at_eof) return;
  build_target_key();
  if (!source_record(1)) return;
  for (;;) {
    keyboard_check();
    int c = compare_pair(updating.keys);
    bool next_source = c <= 0;
    bool next_target_needed = c >= 0;
    if (c == 0) apply_update();
    if (next_source && !source_record(areas[area_scratch].record_number + 1u)) return;
    if (next_target_needed && !next_target()) return;
  }
}

// When UPDATE changes fields that a listed index's key holds, every listed
// index is built again, so that the indexes match the records.
bool indexes_use(WorkArea& wa, uint32_t fields) {
  if (!wa.index_open || fields == 0) return false;
  if (key_uses_fields(index_of(wa).keys, fields)) return true;
  for (int slot = 1; slot < index_slot_count && wa.index_names[slot][0]; ++slot) {
    char expression[field_text_size];
    ndx_read_expression(wa.index_names[slot], expression);
    KeyList keys;
    compile_key(wa.header, expression, keys);
    if (key_uses_fields(keys, fields)) return true;
  }
  return false;
}

void rebuild_indexes(WorkArea& wa) {
  uint16_t record = wa.record_number;
  op_reindex();
  if (record != 0 && record <= record_count(wa.header)) go_record(record);
}

// ---- JOIN

// Adds the field of area a to the target's descriptors and the pairs; false
// when it would make the record longer than 1,000 bytes.
bool join_field(int a, int f, FieldDescriptor* fields, int& k, int& length) {
  const FieldDescriptor& d = areas[a].header.fields[f];
  if (length + d.length > dbf_max_record_length) return false;
  FieldPair& p = joining.pairs.items[joining.pairs.count++];
  p.kind = pair_copy;
  p.source_area = static_cast<uint8_t>(a);
  p.source_field = static_cast<uint8_t>(f);
  p.target_field = static_cast<uint8_t>(k);
  p.source_offset = static_cast<uint16_t>(field_offset(areas[a].header, f));
  p.target_offset = static_cast<uint16_t>(length);
  p.source_width = d.length;
  p.target_width = d.length;
  fields[k++] = d;
  length += d.length;
  return true;
}

bool taken(const FieldDescriptor* fields, int k, const char* name) {
  for (int i = 0; i < k; ++i)
    if (std::strncmp(fields[i].name, name, dbf_name_length) == 0) return true;
  return false;
}

}  // namespace

// 21 TOTAL ON key TO file [FIELDS names], set-up: operand = number of
// names. The stack holds, from the top: the names, the key expression, the
// file name. An existing target keeps its structure; it is replaced only
// once a group has been written to it.
void op_total_setup() {
  require_open();
  int n = interp.operand & 63;
  char names[64][dbf_name_length + 1];
  pop_field_names(n, names);
  char expression[field_text_size];
  pop_key_expression(expression);
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  totalling.source_area = current_area;
  DbfHeader target;
  bool existing = !platform::find_files(s.file_name).empty();
  if (existing) {
    open_data_file(area_scratch);
    target = s.header;
    close_data_file(area_scratch);
  } else {
    target_structure(0, nullptr, target);
  }
  char text[field_text_size];
  std::memcpy(text, expression, sizeof text);
  compile_key(current().header, text, totalling.keys.source);
  create_scratch_file(target, !existing);
  std::memcpy(text, expression, sizeof text);
  compile_key(s.header, text, totalling.keys.target);
  total_pairs(n, names);
  totalling.first = true;
  go_top();
}

// 123 TOTAL, one record: a new group when the key differs from the group's.
void op_total_record() {
  WorkArea& wa = areas[totalling.source_area];
  WorkArea& s = areas[area_scratch];
  if (!area_open(area_scratch) || wa.record_number == 0) return;
  const uint8_t* record = record_bytes(wa);
  KeyPair& k = totalling.keys;
  build_key(wa.header, k.source, record, k.source_key);
  bool new_group = totalling.first;
  if (!new_group) {
    build_key(s.header, k.target, record_bytes(s), k.target_key);
    new_group = compare_keys(k.target_key, k.target.length, k.target.numeric_width != 0,
                             k.source_key, k.source.length, k.source.numeric_width != 0) != 0;
  }
  totalling.first = false;
  if (new_group) append_blank(area_scratch);
  apply_pairs(totalling.pairs, s.header, record_bytes(s), record,
              new_group ? start_group : add_to_group);
  record_changed(s);
}

// 7 UPDATE FROM file ON key [ADD names] [REPLACE pairs] [RANDOM]. Operand
// bits 0-5: REPLACE pairs, 6-11: ADD names, 12: RANDOM. The stack holds,
// from the top: the pairs (the source name above the target name), the ADD
// names, the key expression, the file name.
void op_update() {
  require_open();
  UpdatePlan plan{interp.operand & 63, (interp.operand >> 6) & 63, (interp.operand >> 12 & 1) != 0};
  char replace_names[64][2][dbf_name_length + 1];
  for (int i = plan.replace_pairs - 1; i >= 0; --i) {
    field_name_of(pop_name(), replace_names[i][0]);
    field_name_of(pop_name(), replace_names[i][1]);
  }
  char add_names[64][dbf_name_length + 1];
  pop_field_names(plan.add_names, add_names);
  WorkArea& wa = current();
  if (plan.random && !wa.index_open) raise_error(err_no_index);
  char expression[field_text_size];
  pop_key_expression(expression);
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  open_data_file(area_scratch);
  char text[field_text_size];
  std::memcpy(text, expression, sizeof text);
  compile_key(wa.header, text, updating.keys.target);
  std::memcpy(text, expression, sizeof text);
  compile_key(s.header, text, updating.keys.source);
  update_pairs(plan, add_names, replace_names);
  uint32_t fields = 0;
  for (int i = 0; i < updating.pairs.count; ++i)
    fields |= uint32_t{1} << updating.pairs.items[i].target_field;
  updating.changes_keys = indexes_use(wa, fields);
  updating.indexes_stale = false;
  go_top();
  if (wa.record_number != 0) {
    if (plan.random)
      update_random();
    else
      update_sequential();
  }
  wa.data_changed = true;
  close_data_file(area_scratch);
  if (updating.indexes_stale) rebuild_indexes(wa);
  wa.at_eof = true;
}

// 0 JOIN WITH SECONDARY TO file [FIELDS names], set-up: operand = number
// of names, above the file name. A name in both files is taken once, from
// PRIMARY, and a name given twice once.
void op_join_setup() {
  if (!area_open(area_primary)) raise_error(err_no_primary);
  if (!area_open(area_secondary)) raise_error(err_no_secondary);
  int n = interp.operand & 63;
  char names[64][dbf_name_length + 1];
  pop_field_names(n, names);
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  FieldDescriptor fields[dbf_max_fields];
  int k = 0, length = 1;
  joining.pairs.count = 0;
  int offset;
  if (n > 0) {
    bool fits = true;
    for (int i = 0; i < n && i < dbf_max_fields && fits; ++i) {
      int a = area_primary;
      int f = find_field(areas[a].header, names[i], &offset);
      if (f < 0) f = find_field(areas[a = area_secondary].header, names[i], &offset);
      if (f < 0) raise_error(err_bad_field_name, names[i]);
      if (!taken(fields, k, names[i])) fits = join_field(a, f, fields, k, length);
    }
  } else {
    bool fits = true;
    for (int a = area_primary; a <= area_secondary && fits; ++a) {
      const DbfHeader& h = areas[a].header;
      for (int f = 0; f < field_count(h) && fits; ++f) {
        if (taken(fields, k, h.fields[f].name)) continue;
        fits = k < dbf_max_fields && join_field(a, f, fields, k, length);
      }
    }
  }
  DbfHeader target;
  build_header(target, fields, k);
  create_scratch_file(target);
  select_area(area_primary);
  go_top();
  select_area(area_secondary);
  go_top();
  select_area(area_primary);
}

// 70 JOIN, one record pair: the current records of both areas into a new
// target record.
void op_join_record() {
  if (!area_open(area_scratch)) raise_error(err_bad_dcode);
  for (int a = area_primary; a <= area_secondary; ++a) {
    const WorkArea& wa = areas[a];
    if (wa.record_number == 0) return;
  }
  append_blank(area_scratch);
  uint8_t* to = record_bytes(areas[area_scratch]);
  const PairList& list = joining.pairs;
  for (int i = 0; i < list.count; ++i) {
    const FieldPair& p = list.items[i];
    WorkArea& wa = areas[p.source_area];
    std::memcpy(to + p.target_offset, record_bytes(wa) + p.source_offset, p.target_width);
  }
}
