// The @ output itself: SAY text on the screen or on paper (SET FORMAT TO
// PRINT), the position of the last @, and the character and numeric
// templates of PICTURE and USING. The @ command that pops its clauses is in
// commands/screen/at.cpp.
#include "forms/say.h"

#include <cstring>

#include "core/keyboard_check.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "platform/system.h"
#include "values/decimal.h"
#include "values/stack.h"

AtState at_state;

namespace {

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Moves the printer head to row, col. The head cannot move up without a new
// page, nor left: a column left of the head on the same row returns the
// carriage without a line feed (the printer margin again) and prints over
// the line from its start, so that the text lands at the column asked for.
void printer_position(int row, int col) {
  if (row < output.printer_row) eject();
  printer_only();
  for (int i = output.printer_row; i < row; ++i) new_line();
  if (row != output.printer_row) {
    print_spaces(col);
  } else if (col >= output.printer_col) {
    print_spaces(col - output.printer_col);
  } else {
    put_char(0x0D);
    for (unsigned i = 0; i < output.printer_margin; ++i) platform::printer_out(0x20);
    print_spaces(col);
  }
  restore_devices();
  output.printer_row = row;
  output.printer_col = col;
}

}  // namespace

void say_char(uint8_t b) {
  if (at_state.say_to_screen) {
    // Shown whatever device_mask says: @ output does not depend on SET
    // CONSOLE.
    screen_put(b);
    at_state.screen_col += 1;
    return;
  }
  if (b >= 0x20 && b <= 0x7E) output.printer_col += 1;
  printer_only();
  put_char(b);
  restore_devices();
}

void say_text(const char* text) {
  keyboard_check();
  for (const char* p = text; *p; ++p) say_char(static_cast<uint8_t>(*p));
}

void at_position(int row, int col) {
  if (!at_state.say_to_screen) {
    printer_position(row, col);
    return;
  }
  // A column of 80 or more continues on the following rows; a row below
  // the screen is held on the last row by the cursor.
  goto_rc(row, col);
  at_state.screen_row = row;
  at_state.screen_col = col;
}

void character_template(const char* text, const char* picture, char* out) {
  const uint8_t* v = reinterpret_cast<const uint8_t*>(text);
  for (; *picture; ++picture, ++out) {
    uint8_t c = *v;  // 0 once the value is used up
    switch (*picture) {
      case 'X':
      case 'A':
        *out = static_cast<char>(c ? c : ' ');
        break;
      case '!':
        *out = static_cast<char>(c ? upper(c) : ' ');
        break;
      case '9':
      case '#':
        *out = static_cast<char>(is_digit(c) ? c : ' ');
        break;
      default:
        *out = *picture;
        break;
    }
    if (*v) ++v;
  }
  *out = 0;
}

namespace {

bool is_digit_position(char c) {
  return c == '9' || c == '#' || c == '$' || c == '*';
}

// The work template T of a numeric picture: its digit positions, commas and
// point in order, with the number of positions the number is formatted to.
struct NumericWork {
  char t[value_stack_size];
  int length = 0;
  int positions = 0;
  int decimals = 0;
};
NumericWork work;

void build_work(const char* picture) {
  work.length = work.positions = work.decimals = 0;
  const char* p = picture;
  for (; *p && *p != '.'; ++p) {
    if (is_digit_position(*p)) {
      work.positions += 1;
      work.t[work.length++] = *p;
    } else if (*p == ',') {
      work.t[work.length++] = ',';
    }
  }
  if (*p != '.') return;
  work.t[work.length++] = '.';
  for (++p; *p; ++p) {
    if (*p == '9' || *p == '#') {
      work.decimals += 1;
      work.positions += 1;
      work.t[work.length++] = *p;
    }
  }
  if (work.decimals > 0) work.positions += 1;  // the point
}

// Fills T from the formatted number n (read from its third character).
void fill_work(const char* n) {
  const char* r = n + 2;
  for (int k = 0; k < work.length; ++k) {
    char& c = work.t[k];
    if (c == '9' || c == '#') {
      c = *r ? *r++ : ' ';
    } else if (c == '$' || c == '*') {
      if (*r) {
        if (*r != ' ') c = *r;
        ++r;
      }
    } else if (c == '.') {
      // A picture with a point but no decimal places formats no point.
      if (*r == '.') ++r;
    }
  }
}

// With no digit position before the point the number's integer part has
// no place; a part of 0 is no digit lost (.25 shows as ".25"), so its "0"
// is taken away and the number fits. n is formatted to the positions plus
// two, its integer digit at n[1].
void drop_zero_integer_part(char* n) {
  const int integer_positions = work.positions - work.decimals - (work.decimals > 0 ? 1 : 0);
  if (integer_positions != 0 || work.decimals == 0) return;
  if (n[1] == '0' && n[2] == '.' && (n[0] == ' ' || n[0] == '-')) {
    n[1] = n[0];
    n[0] = ' ';
  }
}

// Places the sign and turns leading commas into the fill; false when the
// sign has no place to go.
bool place_sign(bool sign_outside) {
  char* t = work.t;
  int f = 0;
  while (f < work.length && !is_digit(static_cast<uint8_t>(t[f]))) ++f;
  int m = -1;
  for (int k = 0; k < f; ++k)
    if (t[k] == '-') m = k;
  int reached = f;
  if (sign_outside) {
    int j = f - 1;
    while (j >= 0 && t[j] != ',') --j;
    if (j < 0) return false;
    t[j] = '-';
    reached = j;
  } else if (m >= 0) {
    int j = f - 1;
    while (j > m && t[j] != ',') --j;
    if (j > m) {
      t[j] = '-';
      t[m] = ',';
      reached = j;
    }
  }
  for (int k = 0; k < reached; ++k)
    if (t[k] == ',') t[k] = k == 0 ? ' ' : t[k - 1];
  return true;
}

void write_back(char* picture) {
  int k = 0;
  bool passed_point = false;
  for (char* p = picture; *p; ++p) {
    char c = *p;
    bool take = c == '9' || c == '#' || (!passed_point && (c == '$' || c == '*' || c == ','));
    if (take) {
      if (k < work.length) *p = work.t[k++];
    } else if (c == '.' && !passed_point) {
      passed_point = true;
      if (k < work.length) *p = work.t[k++];
    }
  }
}

}  // namespace

void numeric_template(char* picture) {
  build_work(picture);
  // The formatted number has two places more than the template: one for a
  // sign, one to see whether the digits fit.
  bool fits = work.positions + 2 < fixed_text_size;
  if (fits) {
    char n[fixed_text_size];
    format_fixed(work.positions + 2, work.decimals, n);
    drop_zero_integer_part(n);
    fits = n[0] == ' ' && (n[1] == ' ' || n[1] == '-');
    if (fits) {
      fill_work(n);
      fits = place_sign(n[1] == '-');
    }
  }
  // A number that does not fit is never shown cut: every position of the
  // template shows "*", as a numeric field too narrow for its number does.
  if (!fits) std::memset(work.t, '*', static_cast<size_t>(work.length));
  write_back(picture);
}
