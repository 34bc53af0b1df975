// Device output: every line-oriented character goes through put_char to the
// devices selected by device_mask, in the order console, printer, alternate
// file.
//
// src/screen holds all device output, the printer and the alternate file as
// well as the screen (README.md beside this file lists its files).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint8_t device_console = 4;
inline constexpr uint8_t device_printer = 2;
inline constexpr uint8_t device_alternate = 1;

struct OutputState {
  uint8_t device_mask = device_console;
  uint16_t printer_margin = 0;
  int printer_row = 0, printer_col = 0;
  int alternate_handle = -1;
  std::string alternate_name;  // at most 15 characters
  uint8_t alternate_buffer[512];
  int alternate_count = 0;
  // A write of the alternate file failed (error 52): nothing more is
  // written to it, so that it holds the output up to the failed block and
  // no gap, and closing it only gives the handle back.
  bool alternate_failed = false;
  uint8_t saved_device_mask = 0;
  uint16_t saved_switches = 0;
  char system_date[9] = "00/00/00";
  char report_heading[61] = "";
  // Width and decimals of the numeric field pushed last. Pushing a field's
  // value (by name) sets them; ? reformats a field's number text with them.
  // A width of 0 (no field pushed yet) prints the text as it is.
  int last_field_width = 0;
  int last_field_decimals = 0;
};

extern OutputState output;

// Switch n on or off (SET ... ON / OFF and the system itself); device_mask
// follows switches 4, 10 and 11.
void set_switch(int n);
void clear_switch(int n);
// Keeps device_mask in step with switches 4, 10 and 11 (called by set_switch
// and clear_switch).
void switch_changed(int n, bool on);

void put_char(uint8_t b);
// The alternate-file sink alone: 0xFF is stored as 0x00; a full 512-byte
// block is written out (error 52 when the write is short).
void alternate_sink(uint8_t b);
void print_text(const char* text);
inline void print_text(const std::string& text) {
  print_text(text.c_str());
}
inline void print_space() {
  put_char(0x20);
}
void print_spaces(int n);
void new_line();
void print_logical(uint8_t b);
// The digits of n, zero-padded on the left to width characters.
std::string zero_padded(unsigned n, int width);
void print_value();
void printer_only();
void restore_devices();
void toggle_printer();
void eject();
void close_alternate();
// Writes the system date string from a date, in the build's date order.
void set_system_date(int year, int month, int day);
// The 8-character date string, MM/DD/YY when month_first, else DD/MM/YY.
void write_date_string(char out[9], int year, int month, int day, bool month_first);
