// Drawing a screen page on an ANSI terminal by difference: what the terminal
// shows is kept, and a frame emits only the cells that changed, with short
// cursor moves, then places the cursor. Pure: the result is a string of
// escape sequences; the terminal console writes it.
#pragma once

#include <string>

#include "platform/charset.h"
#include "platform/console.h"

namespace platform {

// The SGR sequence for a text-mode attribute. The PC's colour order differs
// from ANSI's (PC 1 blue, 4 red, 6 brown; ANSI 1 red, 4 blue, 3 yellow).
// Bit 3 makes the foreground bright (ANSI 90-97). The background is the
// high nibble without bit 7: on the PC that bit makes the text blink, and
// the colour behind blinking text is the dark one, which is what is shown;
// the blinking itself is left out (a blinking form would be hard to read on
// a terminal, and blink is not shown by many terminals at all).
std::string sgr_for_attr(uint8_t attr);

// What the terminal shows.
struct TermFrame {
  Cell cells[screen_rows][screen_cols];
  bool valid = false;   // false: unknown, everything is drawn
  int cursor_row = -1;  // the terminal's cursor; -1 when unknown
  int cursor_col = -1;
  int attr = -1;  // the attribute whose SGR is in force; -1 unknown
};

// Appends to out the bytes that make the terminal show page with the cursor
// at (row, col), and records the result in frame. An unknown frame is first
// cleared; an unchanged one costs at most the cursor move.
void render_frame(const Cell (&page)[screen_rows][screen_cols], int row, int col,
                  const Glyphs& glyphs, TermFrame& frame, std::string& out);

// Appends the shortest cursor move from where frame says the cursor is.
void move_cursor(int row, int col, TermFrame& frame, std::string& out);

}  // namespace platform
