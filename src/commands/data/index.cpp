// Index files, 4 of 4: the commands (commands/data/index.cpp). The tree is ndx, the keys
// index_keys, the maintenance indexing.
//
// The index commands: INDEX ON, REINDEX, SET INDEX TO and FIND.

#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

// Pops a value and copies its data (at most 254 bytes) into out.
void pop_text(char* out) {
  int pos = pop_value();
  const char* from = value_text(pos);
  char digits[digit_buffer_size + 3];
  if (type_byte(pos) == type_internal_number) {
    // An internal number: its text.
    vstack.operand_a = pos;
    number_text(digits);
    from = digits;
  }
  size_t n = strnlen(from, field_text_size - 1);
  std::memcpy(out, from, n);
  out[n] = 0;
}

}  // namespace

// 59 INDEX ON key TO file: pops the file name, then the key expression;
// builds the index and makes it the master, positioned on its first key with
// EOF set.
void op_index_on() {
  require_open();
  WorkArea& wa = current();
  index_close(wa);
  take_file_name(kind_index, wa.index_names[0]);
  char expression[field_text_size];
  pop_text(expression);
  build_index(expression);
  index_open(wa);
  go_top();
  wa.at_eof = true;
  wa.at_bof = false;
}

// 53 REINDEX: every listed index built anew from its own key expression;
// the master then reopened on its first key. Nothing without an open master.
void op_reindex() {
  WorkArea& wa = current();
  if (!area_open(current_area) || !wa.index_open) return;
  index_close(wa);
  rebuild_listed_indexes();
}

// 81 SET INDEX TO [names]: operand = number of names (0 closes the index).
void op_set_index() {
  require_open();
  WorkArea& wa = current();
  index_close(wa);
  int k = interp.operand;
  if (k == 0) return;
  if (k > index_slot_count) raise_error(err_bad_dcode);
  if (k < index_slot_count) wa.index_names[k][0] = 0;
  if (k == 1) {
    take_file_name(kind_index, wa.index_names[0], true);
    if (static_cast<uint8_t>(wa.index_names[0][2]) == static_cast<uint8_t>(empty_name_marker)) {
      wa.index_names[0][0] = 0;
      return;
    }
    require_file(wa.index_names[0]);
  } else {
    for (int s = k - 1; s >= 0; --s) {
      take_file_name(kind_index, wa.index_names[s]);
      require_file(wa.index_names[s]);
    }
  }
  index_open(wa);
  go_top();
}

// 63 FIND key: pops the key text; positions on the first record whose key
// the text leads (or equals, with SET EXACT ON). Not found: record number 0
// and EOF set, while the window and the record that was current stay as they
// were (field reads, *, DELETE, RECALL and REPLACE still reach that record).
void op_find() {
  char text[field_text_size];
  pop_text(text);
  int len = static_cast<int>(std::strlen(text));
  if (len >= 2) {
    char first = text[0], last = text[len - 1];
    if ((first == '\'' && last == '\'') || (first == '"' && last == '"') ||
        (first == '[' && last == ']')) {
      std::memmove(text, text + 1, len - 2);
      len -= 2;
      text[len] = 0;
    }
  }
  WorkArea& wa = current();
  if (!area_open(current_area) || !wa.index_open) raise_error(err_no_index);
  IndexTree& t = index_of(wa).tree;

  uint16_t found = 0;
  bool searchable = true;
  if (t.numeric) {
    numeric_key(reinterpret_cast<const uint8_t*>(text), len, t.key);
    t.key_text_length = ndx_numeric_key_length;
  } else if (len > t.key_length) {
    searchable = false;
  } else {
    // A character of code 0 is 0xFF in a value and 0x00 in a record.
    for (int i = 0; i < len; ++i) {
      if (static_cast<uint8_t>(text[i]) == 0xFF) text[i] = 0;
    }
    ndx_set_key(t, reinterpret_cast<const uint8_t*>(text), len, !test_switch(switch_exact));
  }
  if (searchable) {
    t.carry_record = 0;
    found = ndx_search(t);
  }
  if (found != 0) {
    if (found > record_count(wa.header)) ndx_damaged(t);
    wa.record_number = found;
    position_record(current_area, found);
    while (test_switch(switch_hide_deleted) && is_deleted()) {
      skip_one(true);
      if (wa.at_eof || !ndx_current_matches(t)) {
        found = 0;
        break;
      }
    }
  }
  if (found == 0) wa.record_number = 0;
  wa.at_eof = found == 0;
}
