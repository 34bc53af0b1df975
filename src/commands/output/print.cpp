// Fill characters (opcode 41) and the SET ... TO settings of device output
// (opcode 78).
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/filename.h"
#include "devices/output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"
#include "values/stack.h"

namespace {

enum SetTo { set_alternate = 0, set_date = 1, set_heading = 2, clear_heading = 3, clear_date = 4 };

// SET ALTERNATE TO name: closes the previous file; an empty name only closes;
// the name of an open data or index file is refused with error 1.
// The new file is created empty but not selected: output reaches it after
// SET ALTERNATE ON.
void set_alternate_file() {
  close_alternate();
  clear_switch(switch_alternate);
  std::string name = make_file_name(pop_name(), ".TXT", true);
  if (name.size() == 3 && name[2] == empty_name_marker) return;
  // Creating the file truncates it: never over a data or index file in use.
  if (name_in_use(name.c_str())) raise_error(err_file_in_use, name);
  int handle = platform::file_create(name);
  if (handle == -1) raise_error(err_create, name);
  output.alternate_handle = handle;
  output.alternate_name = name;
  output.alternate_count = 0;
  output.alternate_failed = false;
}

// SET DATE TO text: each of the three two-digit fields is read after
// skipping blanks, one digit giving a leading "0" and no digit giving "00";
// one separator character of any kind follows each field. No range check.
void set_date_from_text() {
  int pos = pop_value();
  if (type_of(pos) != 'C') raise_error(err_text_expected);
  const uint8_t* data = value_data(pos);
  size_t len = std::strlen(reinterpret_cast<const char*>(data));
  // The text as if "00000000" followed it, so every field finds digits.
  auto at = [&](size_t i) -> uint8_t { return i < len ? data[i] : (i < len + 8 ? '0' : 0); };
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    char* out = output.system_date + 3 * field;
    while (is_blank_class(at(i))) ++i;
    if (digit(at(i)) && digit(at(i + 1))) {
      out[0] = static_cast<char>(at(i));
      out[1] = static_cast<char>(at(i + 1));
      i += 2;
    } else if (digit(at(i))) {
      out[0] = '0';
      out[1] = static_cast<char>(at(i));
      i += 1;
    } else {
      out[0] = out[1] = '0';
    }
    if (at(i) != 0) ++i;  // the separator, whatever it is
  }
}

// SET HEADING TO text: at most 60 characters are kept.
void set_report_heading() {
  int pos = pop_value();
  if (type_of(pos) != 'C') raise_error(err_text_expected);
  std::strncpy(output.report_heading, value_text(pos), sizeof output.report_heading - 1);
  output.report_heading[sizeof output.report_heading - 1] = 0;
}

}  // namespace

// 41: operand n times, 0xFF to each selected device: straight to the console
// (not through the screen teletype), untranslated to the printer without
// margin, and through the alternate sink (stored there as 0x00).
void op_fill() {
  for (unsigned n = interp.operand; n > 0; --n) {
    if (test_switch(switch_console)) platform::console_out(0xFF);
    if (test_switch(switch_printer)) platform::printer_out(0xFF);
    if (test_switch(switch_alternate) && output.alternate_handle != -1) alternate_sink(0xFF);
  }
}

// 78: SET ALTERNATE / DATE / HEADING TO, by operand. An operand the compiler
// does not produce clears the heading, as SET HEADING TO with no text does.
void op_set_to() {
  switch (interp.operand) {
    case set_alternate:
      set_alternate_file();
      break;
    case set_date:
      set_date_from_text();
      break;
    case set_heading:
      set_report_heading();
      break;
    case clear_date:
      std::memcpy(output.system_date, "00/00/00", 9);
      break;
    case clear_heading:
    default:
      output.report_heading[0] = 0;
      break;
  }
}

void op_output_char() {
  if (interp.operand == 13)
    new_line();
  else
    put_char(static_cast<uint8_t>(interp.operand & 0xFF));
}

void op_print() {
  print_value();
}

void op_eject() {
  eject();
}

void op_close_alternate() {
  close_alternate();
  clear_switch(switch_alternate);
}

void op_set_margin() {
  output.printer_margin = static_cast<uint16_t>(pop_integer(1));
}
