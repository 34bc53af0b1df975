// The @ command: output placed at a row and column of the screen, or of the
// printed page while switch 3 is off (SET FORMAT TO PRINT), with SAY values
// shown through PICTURE templates and GET fields registered for READ.
#pragma once

#include <cstdint>

// Where @ output stands. The printer's counterpart is output.printer_row and
// output.printer_col.
struct AtState {
  int screen_row = 0;  // row of the last @ on the screen
  int screen_col = 0;  // its column, plus one for every character @ wrote since
  bool say_to_screen = true;
  uint8_t left_delimiter = ':';
  uint8_t right_delimiter = ':';
};

extern AtState at_state;

// One character of @ output at the current @ position.
void say_char(uint8_t b);
// A zero-terminated text of @ output, after one keyboard check.
void say_text(const char* text);
// Moves the @ position (and the cursor or the printer head) to row, col.
void at_position(int row, int col);

// The character template: text shown through picture into out (exactly the
// picture's length, zero-terminated). "X" and "A" show the next character
// of text, "!" that character in capitals, "9" and "#" a digit or a blank;
// any other picture character shows itself. Each picture position uses up
// one character of text.
void character_template(const char* text, const char* picture, char* out);
// The numeric template: the number at vstack.operand_a written into picture
// in place (digit positions, floating "$" and "*", commas, the point and the
// sign). A number the template cannot show whole (digits or the sign that do
// not fit) fills every position of the template with "*" instead.
void numeric_template(char* picture);
