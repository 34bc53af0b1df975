#include "devices/output.h"

#include <cstdio>
#include <cstring>

#include "build_config.h"
#include "core/errors.h"
#include "core/keyboard_check.h"
#include "core/run_state.h"
#include "devices/screen.h"
#include "platform/files.h"
#include "platform/system.h"
#include "values/decimal.h"
#include "values/stack.h"

OutputState output;

// Print jobs. A job ends at EJECT after output, at SET PRINT OFF (also by
// Ctrl-P) and at the end of the run; with --printer |COMMAND each job is one
// run of the command. A job whose command fails stops the program with an
// error naming the command; during the abort, which must go on, it is only
// reported on standard error.
void end_print_job() {
  std::string error;
  if (platform::printer_end_job(error)) return;
  if (abort_in_progress)
    std::fprintf(stderr, "%s: %s\n", build::program_name, error.c_str());
  else
    raise_error(err_printer_failed, " : " + error);
}

void set_switch(int n) {
  interp.switches = static_cast<uint16_t>(interp.switches | (1u << n));
  switch_changed(n, true);
}

void clear_switch(int n) {
  interp.switches = static_cast<uint16_t>(interp.switches & ~(1u << n));
  switch_changed(n, false);
}

void switch_changed(int n, bool on) {
  const bool was_printing = output.device_mask & device_printer;
  uint8_t bit = 0;
  if (n == switch_console) bit = device_console;
  if (n == switch_printer) bit = device_printer;
  if (n == switch_alternate) bit = device_alternate;
  if (!bit) return;
  if (!on)
    output.device_mask &= static_cast<uint8_t>(~bit);
  else if (bit != device_alternate || output.alternate_handle != -1)
    output.device_mask |= bit;
  if (was_printing && !(output.device_mask & device_printer)) end_print_job();
}

namespace {

void printer_sink(uint8_t b) {
  platform::printer_out(b == 0xFF ? 0x00 : b);
  if (b == 0x0A)
    for (unsigned i = 0; i < output.printer_margin; ++i) platform::printer_out(0x20);
}

void write_alternate_block() {
  if (platform::file_write(output.alternate_handle, output.alternate_buffer, 512) != 512) {
    output.alternate_failed = true;
    raise_error(err_write, output.alternate_name);
  }
}

}  // namespace

void alternate_sink(uint8_t b) {
  if (output.alternate_failed) return;
  output.alternate_buffer[output.alternate_count++] = b == 0xFF ? 0x00 : b;
  if (output.alternate_count == 512) {
    output.alternate_count = 0;
    write_alternate_block();
  }
}

void put_char(uint8_t b) {
  if (output.device_mask & device_console) screen_put(b);
  if (output.device_mask & device_printer) printer_sink(b);
  if ((output.device_mask & device_alternate) && output.alternate_handle != -1) alternate_sink(b);
}

void print_text(const char* text) {
  keyboard_check();
  for (const char* p = text; *p; ++p) put_char(static_cast<uint8_t>(*p));
}

void print_spaces(int n) {
  for (int i = 0; i < n; ++i) print_space();
}

void new_line() {
  put_char(0x0D);
  put_char(0x0A);
}

void print_logical(uint8_t b) {
  print_text(is_true(b) ? ".T." : ".F.");
}

std::string zero_padded(unsigned n, int width) {
  std::string digits = std::to_string(n & 0xFFFF);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

void printer_only() {
  output.saved_device_mask = output.device_mask;
  output.saved_switches = interp.switches;
  set_switch(switch_printer);
  clear_switch(switch_console);
}

void restore_devices() {
  const bool printing = output.device_mask & device_printer;
  output.device_mask = output.saved_device_mask;
  interp.switches = output.saved_switches;
  if (printing && !(output.device_mask & device_printer)) end_print_job();
}

void toggle_printer() {
  if (test_switch(switch_printer))
    clear_switch(switch_printer);
  else
    set_switch(switch_printer);
}

void eject() {
  if (test_switch(switch_printer) || !test_switch(switch_say_to_screen)) {
    platform::printer_out(0x0D);
    platform::printer_out(0x0C);
    output.printer_row = output.printer_col = 0;
    end_print_job();
  }
}

void close_alternate() {
  if (output.alternate_handle == -1) return;
  int handle = output.alternate_handle;
  auto release = [&] {
    output.alternate_count = 0;
    output.alternate_handle = -1;
    return platform::file_close(handle);
  };
  if (output.alternate_failed) {
    // Its write failed before: only given back (see alternate_failed).
    release();
    return;
  }
  try {
    alternate_sink(0x1A);
    if (output.alternate_count != 0) write_alternate_block();
  } catch (const NumberedError&) {
    // Closed all the same: a second close must not try again.
    release();
    throw;
  }
  if (release() != 0) raise_error(err_close, output.alternate_name);
}

void write_date_string(char out[9], int year, int month, int day, bool month_first) {
  const int fields[3] = {month_first ? month : day, month_first ? day : month, year};
  for (int f = 0; f < 3; ++f) {
    unsigned v = static_cast<unsigned>(fields[f]) % 100;
    out[f * 3] = static_cast<char>('0' + v / 10);
    out[f * 3 + 1] = static_cast<char>('0' + v % 10);
  }
  out[2] = out[5] = '/';
  out[8] = 0;
}

void set_system_date(int year, int month, int day) {
  write_date_string(output.system_date, year, month, day, build::date_month_first);
}

// The print action of ? and ??.
void print_value() {
  int pos = pop_value();
  switch (type_of(pos)) {
    case 'N': {
      print_space();
      // A field's number arrives as its stored text; unless switch 15 asks
      // for it as stored, it is rewritten at that field's width and decimals.
      vstack.operand_a = pos;
      char text[number_text_size > fixed_text_size ? number_text_size : fixed_text_size];
      if (is_internal_number()) {
        number_text(text);
        print_text(text);
      } else if (test_switch(switch_raw_print) || output.last_field_width <= 0 ||
                 std::strchr(value_text(pos), '*')) {
        // A field text holding "*" overflowed its field: its asterisks are
        // shown as stored, never reformatted as 0.
        print_text(value_text(pos));
      } else {
        format_fixed(output.last_field_width, output.last_field_decimals, text);
        print_text(text);
      }
      break;
    }
    case 'C':
      print_text(value_text(pos));
      break;
    case 'L':
      print_logical(*value_data(pos));
      break;
    case 'U':
    case 'X':
      raise_error(err_syntax_or_type);
    default:
      break;
  }
  if (!test_switch(switch_raw_print)) print_space();
}
