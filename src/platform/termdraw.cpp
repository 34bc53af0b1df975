#include "platform/termdraw.h"

namespace platform {
namespace {

// ANSI colour number of each PC colour 0 to 7.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

}  // namespace

std::string sgr_for_attr(uint8_t attr) {
  std::string s = "\x1b[";
  int fg = ansi_of_pc[attr & 7];
  append_number(s, (attr & 0x08 ? 90 : 30) + fg);
  s += ';';
  append_number(s, 40 + ansi_of_pc[(attr >> 4) & 7]);
  s += 'm';
  return s;
}

void move_cursor(int row, int col, TermFrame& frame, std::string& out) {
  int r = frame.cursor_row, c = frame.cursor_col;
  if (r == row && c == col) return;
  if (r == row && c >= 0 && col > c) {
    out += "\x1b[";  // cursor forward
    if (col - c > 1) append_number(out, col - c);
    out += 'C';
  } else if (r >= 0 && c >= 0 && col == 0 && (row == r || row == r + 1)) {
    out += row == r ? "\r" : "\r\n";  // never at the bottom line: row <= 24
  } else {
    out += "\x1b[";
    if (row > 0 || col > 0) append_number(out, row + 1);
    if (col > 0) {
      out += ';';
      append_number(out, col + 1);
    }
    out += 'H';
  }
  frame.cursor_row = row;
  frame.cursor_col = col;
}

void render_frame(const Cell (&page)[screen_rows][screen_cols], int row, int col,
                  const Glyphs& glyphs, TermFrame& frame, std::string& out) {
  bool all = !frame.valid;
  if (all) {
    // Blank the whole terminal (it may be larger than the page) in its own
    // colours, then draw every cell.
    out += "\x1b[0m\x1b[H\x1b[2J";
    frame.cursor_row = frame.cursor_col = 0;
    frame.attr = -1;
    frame.valid = true;
  }
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c) {
      const Cell& want = page[r][c];
      Cell& have = frame.cells[r][c];
      if (!all && have.ch == want.ch && have.attr == want.attr) continue;
      move_cursor(r, c, frame, out);
      if (frame.attr != want.attr) {
        out += sgr_for_attr(want.attr);
        frame.attr = want.attr;
      }
      out.append(glyphs.bytes[want.ch], glyphs.length[want.ch]);
      have = want;
      // After the last column the cursor's place depends on the terminal's
      // width and wrapping: forget it.
      if (++frame.cursor_col >= screen_cols) frame.cursor_row = frame.cursor_col = -1;
    }
  }
  move_cursor(row, col, frame, out);
}

}  // namespace platform
