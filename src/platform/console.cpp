/*
 * Keeps the one active Console and sends the platform screen and keyboard calls to it. Beside it
 * sit a scan code owed after a 0 character, a ring of type-ahead keys and the poll_may_find_key
 * hint. refresh_poll_hint recomputes that hint after each change of the owed scan code or of the
 * console. The ScreenModel methods clip and scroll the in-memory pages both backends draw from,
 * and the dumps write that model or the snapshot taken at exit.
 */
#include "platform/console.h"

#include <algorithm>
#include <cerrno>

#include "platform/system.h"

namespace platform {
namespace {
// Most functions below use this without a check, so a console must be installed before they run;
// note_inkey and console_installed work without one.
std::unique_ptr<Console> active;
bool break_check = true;
// The scan code owed for a special key whose 0 a poll has already returned; -1 when none is owed.
int pending_scan = -1;
bool last_poll_was_scan = false;  // poll_pending_or_console gave a scan code

// A ring buffer: the oldest key sits at first, and count keys follow it modulo type_ahead_size.
struct TypeAhead {
  RawKey keys[type_ahead_size];
  int first = 0;
  int count = 0;
};
TypeAhead typed;

void refresh_poll_hint() {
  // True whenever a scan code is owed, so poll_console delivers it even when the console reports
  // no key.
  poll_may_find_key = pending_scan >= 0 || !active || active->may_have_key();
}
}  // namespace

void Console::keys_changed() {
  if (active.get() == this) refresh_poll_hint();
}

void ScreenModel::write_cell(uint8_t b, uint8_t attr, int page) {
  int r = cursor_row[page], c = cursor_col[page];
  if (r < 0 || r >= screen_rows || c < 0 || c >= screen_cols) return;
  pages[page][r][c] = Cell{b, attr};
}

void ScreenModel::scroll_window(int lines, int top, int left, int bottom, int right, uint8_t fill,
                                int page) {
  top = std::clamp(top, 0, screen_rows - 1);
  bottom = std::clamp(bottom, 0, screen_rows - 1);
  left = std::clamp(left, 0, screen_cols - 1);
  right = std::clamp(right, 0, screen_cols - 1);
  if (top > bottom || left > right) return;
  // The arguments are clamped into the page first, so a window partly off the screen is cut down
  // to fit.
  Cell(&p)[screen_rows][screen_cols] = pages[page & 1];
  int height = bottom - top + 1;
  // Zero, a negative count, or a count of the window's height or more blanks the whole window,
  // since every row then takes the fill branch.
  if (lines <= 0 || lines >= height) lines = height;
  // A row at a time: a LIST scrolls once per record.
  const int width = right - left + 1;
  for (int r = top; r <= bottom; ++r) {
    int from = r + lines;
    if (from <= bottom)
      std::copy_n(&p[from][left], width, &p[r][left]);
    else
      std::fill_n(&p[r][left], width, Cell{' ', fill});
  }
}

std::string ScreenModel::row_text(int row) const {
  std::string s;
  for (int c = 0; c < screen_cols; ++c) s += static_cast<char>(pages[shown_page][row][c].ch);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string ScreenModel::row_attributes(int row) const {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  for (int c = 0; c < screen_cols; ++c) {
    uint8_t a = pages[shown_page][row][c].attr;
    s += hex[a >> 4];
    s += hex[a & 15];
  }
  return s;
}

Console& console() {
  return *active;
}
void install_console(std::unique_ptr<Console> c) {
  active = std::move(c);
  // A key half read (its scan code still to come) belonged to the console
  // it came from.
  pending_scan = -1;
  refresh_poll_hint();
}
bool console_installed() {
  return active != nullptr;
}

int get_video_mode() {
  return active->screen.video_mode;
}
void set_video_mode(int mode) {
  active->screen.video_mode = mode;
  active->present();
}
void show_page(int page) {
  active->screen.shown_page = page & 1;
  active->present();
}
void set_cursor(int row, int col, int page) {
  page &= 1;
  active->screen.cursor_row[page] = std::clamp(row, 0, screen_rows - 1);
  active->screen.cursor_col[page] = std::clamp(col, 0, screen_cols - 1);
}
void get_cursor(int page, int& row, int& col) {
  row = active->screen.cursor_row[page & 1];
  col = active->screen.cursor_col[page & 1];
}
void write_cell(uint8_t b, uint8_t attr, int page) {
  active->screen.write_cell(b, attr, page & 1);
}
void scroll_window(int lines, int top, int left, int bottom, int right, uint8_t fill, int page) {
  active->screen.scroll_window(lines, top, left, bottom, right, fill, page);
}

void Console::transcript_failed() {
  // Nothing more can reach it; the run ends at the next keyboard check.
  report_output_failure("transcript", errno);
  transcript = nullptr;
}

void note_inkey(bool found) {
  if (active) active->note_inkey(found);
}

RawKey wait_raw_key() {
  active->flush_transcript();
  pending_scan = -1;
  refresh_poll_hint();
  active->present();
  return active->wait_raw_key();
}

int poll_pending_or_console() {
  // Set before polling, so it tells type_ahead_keep whether the value this call returns is an owed
  // scan code.
  last_poll_was_scan = pending_scan >= 0;
  if (pending_scan >= 0) {
    int s = pending_scan;
    pending_scan = -1;
    refresh_poll_hint();
    return s;
  }
  RawKey k;
  if (!active->poll_raw_key(k)) return 0;
  // Character 0 marks a special key: this call answers 0 and keeps the scan code for the next
  // call.
  if (k.ch == 0) {
    pending_scan = k.scan;
    refresh_poll_hint();
    return 0;
  }
  return k.ch;
}

void type_ahead_keep(int key) {
  // A full buffer drops the new key and keeps the older ones.
  if (typed.count == type_ahead_size) return;
  RawKey k;
  if (last_poll_was_scan)
    k.scan = static_cast<uint8_t>(key);
  else
    k.ch = static_cast<uint8_t>(key);
  typed.keys[(typed.first + typed.count) % type_ahead_size] = k;
  ++typed.count;
}

bool type_ahead_waiting() {
  return typed.count > 0;
}

RawKey type_ahead_take() {
  if (typed.count == 0) return RawKey{};
  RawKey k = typed.keys[typed.first];
  typed.first = (typed.first + 1) % type_ahead_size;
  --typed.count;
  return k;
}

RawKey wait_typed_key() {
  // With keys waiting, the transcript is still flushed and the screen drawn, then the oldest key
  // returns without waiting.
  if (typed.count == 0) return wait_raw_key();
  active->flush_transcript();
  active->present();
  return type_ahead_take();
}

void type_ahead_clear() {
  typed.first = typed.count = 0;
}

void console_out(uint8_t b) {
  active->record(b);
  active->console_out(b);
}

bool get_break_check() {
  return break_check;
}
void set_break_check(bool on) {
  break_check = on;
}

bool dump_screen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (int r = 0; r < screen_rows; ++r) {
    // Once a snapshot exists, the file shows the page as it was just before the screen was
    // restored.
    std::string line = active->has_snapshot ? active->snapshot[r] : active->screen.row_text(r);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
  }
  return std::fclose(f) == 0;
}

bool dump_attributes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const Console& c = *active;
  for (int r = 0; r < screen_rows; ++r) {
    std::string line = c.has_snapshot ? c.attribute_snapshot[r] : c.screen.row_attributes(r);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
  }
  // The cursor written is that of the shown page, or the snapshot's cursor when a snapshot was
  // taken.
  int p = c.screen.shown_page & 1;
  int row = c.has_snapshot ? c.snapshot_cursor_row : c.screen.cursor_row[p];
  int col = c.has_snapshot ? c.snapshot_cursor_col : c.screen.cursor_col[p];
  std::fprintf(f, "cursor %d %d\n", row, col);
  return std::fclose(f) == 0;
}

}  // namespace platform
