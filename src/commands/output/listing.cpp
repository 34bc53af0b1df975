// LIST and DISPLAY record lines, COUNT, SUM and DISPLAY STRUCTURE.
//
// A compiled LIST or DISPLAY of several records is a record loop around
// opcode 10 (record number and deletion mark) and either opcode 47 (all
// fields) or the expressions of the command printed by opcode 18:
//
//         LOOPTOP done            GO TOP (or a NEXT / WHILE scope)
//   each: <condition> JF skip     FOR clause, when given
//         LISTREC 0
//         LISTFIELDS              or the expressions with PRINT
//   skip: LOOPSKIP done
//         JMP each
//   done:
//
// Opcode 10's operand is not read, and a listing never pauses by itself: a
// DISPLAY of many records runs on as LIST does (Ctrl-S pauses it, as any
// output). An earlier version paused a DISPLAY every 15 record lines with
// "Waiting " (operands 1 and 2); with SET CONSOLE OFF that waited for a key
// with nothing shown, printed "Waiting " on the paper, and took a key typed
// ahead, so it was dropped.
//
// Numeric fields whose stored text holds "*" hold a value that overflowed
// the field. A listing shows such a field as stored (between blanks, as
// every number). SUM refuses a field of asterisks (only "*", the point and
// blanks: the value was lost when it was stored) with error 33, naming the
// field and the record, instead of adding it as 0; other damaged contents
// ("1*  ") are read as arithmetic reads them.
#include "commands/output/listing.h"

#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/control.h"
#include "memvars/variables.h"
#include "values/decimal.h"
#include "values/stack.h"

ListingState listing;

namespace {

// SUM ... TO: bit 3 of the operand marks the stored form, the rest is the
// number of names plus 8.
constexpr int sum_store_bit = 8;
constexpr const char* sum_list_full_text = " : more than 5 SUM expressions";

void print_date_bytes(const uint8_t* date) {
  for (int i = 0; i < 3; ++i) {
    if (i) print_text("/");
    print_text(zero_padded(date[i], 2));
  }
}

void print_field(const FieldDescriptor& f, const uint8_t* bytes) {
  bool plain = test_switch(switch_raw_print);
  bool overflowed = field_type(f) == 'N' && std::memchr(bytes, '*', f.length) != nullptr;
  if (plain || field_type(f) == 'C' || overflowed) {
    // An overflowed number shows its asterisks, never 0.00, and stands
    // between two blanks as every number does.
    if (overflowed && !plain) print_space();
    for (int j = 0; j < f.length; ++j) put_char(bytes[j] ? bytes[j] : 0xFF);
    if (!plain) print_space();
    keyboard_check();
    return;
  }
  push_byte(static_cast<uint8_t>(field_type(f)));
  for (int j = 0; j < f.length; ++j) push_byte(bytes[j] ? bytes[j] : 0xFF);
  end_value();
  output.last_field_width = f.length;
  output.last_field_decimals = f.decimals;
  print_value();
}

// A number's stored text made of asterisks (with its point and blanks):
// what a field too narrow for its value holds.
bool all_asterisks(const char* text) {
  bool star = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '*')
      star = true;
    else if (*p != '.' && *p != ' ')
      return false;
  }
  return star;
}

// The field of the selected area (or the other one) whose stored bytes are
// text, and its record, for the error that names them.
std::string field_holding(const char* text) {
  const size_t n = std::strlen(text);
  for (int a : {current_area, 1 - current_area}) {
    WorkArea& wa = areas[a];
    if (!area_open(a) || wa.record_number == 0) continue;
    int offset = 1;
    for (int i = 0; i < field_count(wa.header); ++i) {
      const FieldDescriptor& f = wa.header.fields[i];
      if (field_type(f) == 'N' && f.length == n &&
          std::memcmp(record_bytes(wa) + offset, text, n) == 0)
        return std::string(f.name, strnlen(f.name, dbf_name_length)) + ", record " +
               std::to_string(wa.record_number);
      offset += f.length;
    }
  }
  return text;
}

// Error 11 unless the value at pos is a number; error 33 for a field of
// asterisks, whose true value is unknown.
void require_summable(int pos) {
  if (type_of(pos) != 'N') raise_error(err_wrong_type, "N");
  if (is_overflowed_number(pos) && all_asterisks(value_text(pos)))
    raise_error(err_value_lost, field_holding(value_text(pos)));
}

// Copies a popped name (valid only until the next push) so that values can
// be pushed before it is used.
void copy_name(const char* name, char* out, size_t size) {
  std::strncpy(out, name, size - 1);
  out[size - 1] = 0;
}

void print_structure_field(int number, const FieldDescriptor& f) {
  print_text(zero_padded(static_cast<unsigned>(number), 3));
  print_spaces(5);
  char name[dbf_name_length + 1] = {};
  std::memcpy(name, f.name, dbf_name_length);
  print_text(name);
  print_spaces(13 - static_cast<int>(std::strlen(name)));
  put_char(static_cast<uint8_t>(field_type(f)));
  print_spaces(4);
  print_text(zero_padded(f.length, 3));
  if (field_type(f) == 'N') {
    print_spaces(4);
    if (f.decimals != 0) print_text(zero_padded(f.decimals, 3));
  }
  new_line();
}

}  // namespace

void set_internal_zero(uint8_t* accumulator) {
  accumulator[0] = 0xCE;
  accumulator[1] = 0x80;
  accumulator[2] = 0xC0;
  accumulator[3] = 0;
}

bool is_overflowed_number(int pos) {
  if (type_of(pos) != 'N' || (type_byte(pos) & 0x80)) return false;
  return std::strchr(value_text(pos), '*') != nullptr;
}

void add_to_accumulator(uint8_t* accumulator, int value_pos, int text_limit) {
  int mark = vstack.top;
  push_text(accumulator);
  vstack.operand_a = value_pos;
  vstack.operand_b = mark + 2;
  load_operand(0);
  load_operand(1);
  push_byte(0xCE);
  add_numbers();
  int sum = pop_value();
  size_t length = std::strlen(value_text(sum));
  if (static_cast<int>(length) >= text_limit) raise_error(err_too_many_digits);
  accumulator[0] = type_byte(sum);
  std::memcpy(accumulator + 1, value_data(sum), length + 1);
  vstack.top = mark;
}

// 10: record number in five digits, a blank and the deletion mark.
void op_list_record_start() {
  WorkArea& wa = current();
  if (wa.record_number == 0) return;
  new_line();
  print_text(zero_padded(wa.record_number, 5));
  print_space();
  put_char(record_bytes(wa)[0]);
}

// 47: every field of the current record.
void op_list_fields() {
  require_open();
  WorkArea& wa = current();
  if (wa.record_number == 0) return;
  const DbfHeader& h = wa.header;
  int offset = 1;
  for (int i = 0; i < field_count(h); ++i) {
    const FieldDescriptor& f = h.fields[i];
    print_field(f, record_bytes(wa) + offset);
    offset += f.length;
  }
}

// 14: one more record counted.
void op_count_one() {
  ++listing.count;
}

// 39: the count printed, or stored into the operand's number of names.
void op_count_end() {
  push_integer(listing.count);
  listing.count = 0;
  if (interp.operand != 0) {
    op_store();
    return;
  }
  new_line();
  print_text("Count is :");
  print_value();
}

// 23: the accumulators start at zero.
void op_sum_start() {
  require_open();
  for (auto& sum : listing.sums) set_internal_zero(sum);
}

// 89: the operand's number of values, topmost into accumulator 0. There are
// five accumulators: a command with more expressions stops with a clear
// error rather than losing the sums it has no room for.
void op_sum_record() {
  int n = interp.operand;
  if (n > sum_accumulators) raise_error(err_sum_list_full, sum_list_full_text);
  int saved_top = vstack.top;
  int positions[sum_accumulators];
  for (int i = 0; i < n; ++i) positions[i] = pop_value();
  int bottom = vstack.top;
  vstack.top = saved_top;
  for (int i = 0; i < n; ++i) {
    require_summable(positions[i]);
    add_to_accumulator(listing.sums[i], positions[i], sum_accumulator_size - 2);
  }
  vstack.top = bottom;
}

// 58: the sums printed in source order, or stored (the last name popped
// gets accumulator 0, so names pair with expressions in source order).
void op_sum_end() {
  int operand = interp.operand;
  if (operand & sum_store_bit) {
    int names = operand - sum_store_bit;
    if (names > sum_accumulators) raise_error(err_sum_list_full, sum_list_full_text);
    for (int i = 0; i < names; ++i) {
      char name[stored_value_limit];
      copy_name(pop_name(), name, sizeof name);
      int mark = vstack.top;
      push_text(listing.sums[i]);
      store_variable(mark + 2, name);
      vstack.top = mark;
    }
    return;
  }
  if (operand > sum_accumulators) raise_error(err_sum_list_full, sum_list_full_text);
  new_line();
  for (int i = operand - 1; i >= 0; --i) {
    push_text(listing.sums[i]);
    print_text("Sum : ");
    print_value();
  }
}

// 103: the structure of the selected work area's file.
void op_display_structure() {
  require_open();
  const WorkArea& wa = current();
  const DbfHeader& h = wa.header;
  new_line();
  print_text("Structure For File:  ");
  print_text(wa.file_name);
  new_line();
  print_text("No.  of  Records :   ");
  print_text(zero_padded(record_count(h), 5));
  new_line();
  print_text("Date of Last Update: ");
  print_date_bytes(h.update_date);
  new_line();
  print_text(current_area == area_primary ? "Primary " : "Secondary ");
  print_text("Use Data Base");
  new_line();
  print_text("Field     Name      Type Width   Dec");
  new_line();
  unsigned total = 1;
  for (int i = 0; i < field_count(h); ++i) {
    print_structure_field(i + 1, h.fields[i]);
    total += h.fields[i].length;
  }
  print_text("**** TOTAL ****");
  print_spaces(9);
  print_text(zero_padded(total, 5));
  new_line();
}
