/*
 * Implements the console device as a teletype on a paged text screen, plus key reading. screen_put
 * writes cells at the active page's cursor in current_attr, and handles bell, carriage return and
 * line feed, scrolling at row 24. Clearing, scrolling and cursor moves all follow
 * screen_state.active_page, which flip_page switches so format screens can be drawn on the page
 * not shown. Raw keys become one-byte codes through key_codes. Setup, finish and reset manage the
 * video mode and both pages.
 */
#include "devices/screen.h"

#include "core/errors.h"
#include "core/keyboard_check.h"
#include "devices/output.h"
#include "platform/console.h"
#include "platform/system.h"
#include "values/stack.h"

ScreenState screen_state;

void screen_put(uint8_t b) {
  if (b != 0x07) platform::console().record(b);  // the bell is recorded by console_out
  int page = screen_state.active_page;
  int row, col;
  platform::get_cursor(page, row, col);
  switch (b) {
    case 0x07:
      platform::set_cursor(row, col, page);
      platform::console_out(0x07);
      return;
    case 0x0D:
      platform::set_cursor(row, 0, page);
      return;
    case 0x0A:
      // A line feed past row 24 scrolls and keeps the cursor on row 24; the column is left alone,
      // since carriage return resets it.
      if (++row > 24) {
        scroll_screen();
        row = 24;
      }
      platform::set_cursor(row, col, page);
      return;
  }
  platform::write_cell(b, screen_state.current_attr, page);
  // Writing the bottom-right cell scrolls up one line, and col = -1 makes the step below put the
  // cursor at (24, 0) of the blank row. At column 79 of an earlier row, the cursor wraps to column
  // 0 of the next row.
  if (row >= 24 && col >= 79) {
    scroll_screen();
    col = -1;
    row = 24;
  }
  if (col >= 79)
    platform::set_cursor(row + 1, 0, page);
  else
    platform::set_cursor(row, col + 1, page);
}

void screen_backspace() {
  int page = screen_state.active_page;
  int row, col;
  platform::get_cursor(page, row, col);
  // At column 0 it goes back to column 79 of the row above; at (0, 0) it stays put, and the cell
  // there is blanked.
  if (col > 0)
    platform::set_cursor(row, col - 1, page);
  else if (row > 0)
    platform::set_cursor(row - 1, 79, page);
  platform::write_cell(0x20, screen_state.current_attr, page);
}

void goto_rc(int row, int col) {
  // Columns past 79 carry into rows: (2, 85) becomes (3, 5).
  platform::set_cursor(row + col / 80, col % 80, screen_state.active_page);
}

namespace {

void clear_page(int page) {
  platform::scroll_window(0, 0, 0, 24, 79, 0x0F, page);
  platform::set_cursor(0, 0, page);
}

}  // namespace

// Clearing and scrolling act on the page that receives output: while a
// format procedure draws on the hidden page, its ERASE and @ clears blank
// that page, not the one the user is looking at.
void clear_screen() {
  clear_page(screen_state.active_page);
}

void clear_area(int top, int left, int bottom) {
  platform::scroll_window(0, top, left, bottom, 79, 0x07, screen_state.active_page);
}

void scroll_screen() {
  platform::scroll_window(1, 0, 0, 24, 79, 0x07, screen_state.active_page);
}

void park_cursor() {
  use_normal();
  platform::set_cursor(24, 0, screen_state.active_page);
}

void show_active_page() {
  platform::show_page(screen_state.active_page);
}

void begin_format_page() {
  if (screen_state.video_mode == 7) clear_screen();
  flip_page();
}

void show_format_page() {
  // Flips back to clear the other page (not in mode 7), then flips again and shows the page drawn
  // on.
  flip_page();
  if (screen_state.video_mode != 7) clear_screen();
  flip_page();
  platform::show_page(screen_state.active_page);
}

namespace {

uint8_t translate_key(platform::RawKey k) {
  // A termination signal that arrived while waiting ends the run normally.
  stop_request_action();
  // The typed character wins. A key with neither a character nor a scan code counts as Enter, and
  // scan codes beyond the table give 0.
  if (k.ch != 0) return k.ch;
  if (k.scan == 0) return 0x0D;
  return k.scan < key_code_count ? key_codes[k.scan] : 0;
}

}  // namespace

uint8_t read_key() {
  return translate_key(platform::wait_typed_key());
}

uint8_t read_new_key() {
  return translate_key(platform::wait_raw_key());
}

uint8_t wait_key() {
  uint8_t k;
  while ((k = read_key()) == 0x10) toggle_printer();
  return k;
}

void screen_setup() {
  screen_state.video_mode = platform::get_video_mode();
  // Any start-up mode other than 3 or 7 is replaced by 3; screen_finish restores it at the end.
  if (screen_state.video_mode != 7 && screen_state.video_mode != 3) platform::set_video_mode(3);
}

void screen_clear_all() {
  platform::show_page(1);
  clear_page(1);
  platform::show_page(0);
  clear_page(0);
  platform::set_cursor(0, 0, 0);
}

void screen_finish() {
  platform::console().take_snapshot();
  if (screen_state.video_mode != 3 && screen_state.video_mode != 7)
    platform::set_video_mode(screen_state.video_mode);
  platform::show_page(1);
  clear_page(1);
  platform::show_page(0);
  clear_page(0);
  platform::set_cursor(0, 0, 0);
}

void screen_reset() {
  clear_screen();
  screen_state.active_page = 0;
  platform::show_page(0);
  clear_page(0);
  platform::set_cursor(0, 0, 0);
}
