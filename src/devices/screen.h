// The screen and keyboard layer: the teletype behind the console device,
// clearing and scrolling, the two attributes, page flips and key reading.
// Rows 0-24, columns 0-79; an attribute is a text-mode byte (low nibble
// foreground, high nibble background).
#pragma once

#include <array>
#include <cstdint>

struct ScreenState {
  int video_mode = 3;  // mode found at start-up
  int active_page = 0;
  uint8_t normal_attr = 0x07;
  uint8_t enhanced_attr = 0x70;
  uint8_t current_attr = 0x07;
};

extern ScreenState screen_state;

// One-byte codes of the special keys, as read_key returns them.
namespace key {
// Shift with a function key adds 0x10 to its code, Ctrl with a function or
// cursor key 0x20, Alt with a function key 0x60.
inline constexpr uint8_t shift_of = 0x10, ctrl_of = 0x20, alt_of = 0x60;
inline constexpr uint8_t f1 = 0x80;                 // F1 to F10: 0x80 to 0x89
inline constexpr uint8_t shift_f1 = f1 + shift_of;  // to 0x99
inline constexpr uint8_t ctrl_f1 = f1 + ctrl_of;    // to 0xA9
inline constexpr uint8_t home = 0x8A, left = 0x8B, end = 0x8C, up = 0x8D, down = 0x8E;
inline constexpr uint8_t shift_tab = 0x8F;
inline constexpr uint8_t pgup = 0x9A, right = 0x9B, pgdn = 0x9C, ins = 0x9D, del = 0x9E;
inline constexpr uint8_t ctrl_home = home + ctrl_of, ctrl_left = left + ctrl_of,
                         ctrl_end = end + ctrl_of;
inline constexpr uint8_t ctrl_pgup = pgup + ctrl_of, ctrl_right = right + ctrl_of,
                         ctrl_pgdn = pgdn + ctrl_of;
inline constexpr uint8_t ctrl_prtsc = 0xAE;
inline constexpr uint8_t alt_0 = 0xB0;  // Alt-1 to Alt-9: 0xB1 to 0xB9
inline constexpr uint8_t alt_minus = 0xBD;
inline constexpr uint8_t alt_equals = 0xBE;
// Alt-A to Alt-Z: the keyboard table's codes (key_code_of_scan), some shared
inline constexpr uint8_t alt_f1 = f1 + alt_of;  // to 0xE9
// Control characters with a meaning of their own in the editors.
inline constexpr uint8_t ctrl_a = 0x01, ctrl_c = 0x03, ctrl_d = 0x04, ctrl_e = 0x05, ctrl_f = 0x06,
                         ctrl_g = 0x07, ctrl_h = 0x08, ctrl_k = 0x0B, ctrl_l = 0x0C, enter = 0x0D,
                         ctrl_p = 0x10, ctrl_q = 0x11, ctrl_r = 0x12, ctrl_s = 0x13, ctrl_u = 0x15,
                         ctrl_v = 0x16, ctrl_w = 0x17, ctrl_x = 0x18, ctrl_y = 0x19, esc = 0x1B,
                         rubout = 0x7F;
// BROWSE pans its columns with these.
inline constexpr uint8_t ctrl_b = 0x02, ctrl_z = 0x1A;
}  // namespace key

// Key codes of special keys, indexed by scan code 0x00 to 0x84; 0 for keys
// without a code.
inline constexpr int key_code_count = 0x85;
constexpr uint8_t key_code_of_scan(int scan) {
  if (scan == 0x0F) return key::shift_tab;
  if (scan >= 0x3B && scan <= 0x44) return static_cast<uint8_t>(key::f1 + scan - 0x3B);
  if (scan >= 0x54 && scan <= 0x5D) return static_cast<uint8_t>(key::shift_f1 + scan - 0x54);
  if (scan >= 0x5E && scan <= 0x67) return static_cast<uint8_t>(key::ctrl_f1 + scan - 0x5E);
  if (scan >= 0x68 && scan <= 0x71) return static_cast<uint8_t>(key::alt_f1 + scan - 0x68);
  if (scan >= 0x78 && scan <= 0x80) return static_cast<uint8_t>(key::alt_0 + 1 + scan - 0x78);
  switch (scan) {
    case 0x47:
      return key::home;
    case 0x4B:
      return key::left;
    case 0x4F:
      return key::end;
    case 0x48:
      return key::up;
    case 0x50:
      return key::down;
    case 0x49:
      return key::pgup;
    case 0x4D:
      return key::right;
    case 0x51:
      return key::pgdn;
    case 0x52:
      return key::ins;
    case 0x53:
      return key::del;
    case 0x77:
      return key::ctrl_home;
    case 0x73:
      return key::ctrl_left;
    case 0x75:
      return key::ctrl_end;
    case 0x72:
      return key::ctrl_prtsc;
    case 0x84:
      return key::ctrl_pgup;
    case 0x74:
      return key::ctrl_right;
    case 0x76:
      return key::ctrl_pgdn;
    case 0x81:
      return key::alt_0;
    case 0x82:
      return key::alt_minus;
    case 0x83:
      return key::alt_equals;
  }
  // Alt with a letter: the codes of the keyboard table, by scan code. They
  // are the table's exactly, though several letters share a code (Alt-W,
  // Alt-H and Alt-X all give 0xD8): programs of the time test these codes.
  constexpr uint8_t top_row[10] = {0xD1, 0xD8, 0xC5, 0xD2, 0xD4, 0xD9, 0xD5, 0xC9, 0xCF, 0xD0};
  constexpr uint8_t home_row[9] = {0xC1, 0xD3, 0xC4, 0xD6, 0xD7, 0xD8, 0xDA, 0xDB, 0xDC};
  constexpr uint8_t bottom_row[7] = {0xDA, 0xD8, 0xC3, 0xD6, 0xC2, 0xCE, 0xCD};
  if (scan >= 0x10 && scan <= 0x19) return top_row[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return home_row[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return bottom_row[scan - 0x2C];
  return 0;
}
inline constexpr std::array<uint8_t, key_code_count> key_codes = [] {
  std::array<uint8_t, key_code_count> t{};
  for (int s = 0; s < key_code_count; ++s) t[s] = key_code_of_scan(s);
  return t;
}();

void screen_put(uint8_t b);
void screen_backspace();
void goto_rc(int row, int col);
void clear_screen();
void clear_area(int top, int left, int bottom);
void scroll_screen();
inline void use_normal() {
  screen_state.current_attr = screen_state.normal_attr;
}
inline void use_enhanced() {
  screen_state.current_attr = screen_state.enhanced_attr;
}
void park_cursor();
inline void flip_page() {
  screen_state.active_page = 1 - screen_state.active_page;
}
void show_active_page();
void begin_format_page();
void show_format_page();

// A translated keystroke: the character, or the code of a special key; a
// key typed ahead first (platform/console.h).
uint8_t read_key();
// The same, passing over the keys typed ahead: a key typed now (the
// keyboard check's own prompts).
uint8_t read_new_key();
// read_key, telling also whether the key was the Backspace key itself (its
// code is Ctrl-H's, as INKEY() and WAIT TO give it): the field editor erases
// to the left with Backspace, where Ctrl-H typed as such moves the cursor.
// A key of the PC character set above 0x7F (é, ß, a box line) is a
// character, not the special key whose code it shares.
struct KeyPress {
  uint8_t code;
  bool backspace_key;
  bool character;  // a typed character, not a special key's code
};
KeyPress read_key_press();
// read_key, swallowing Ctrl-P after toggling the printer.
uint8_t wait_key();
inline void beep() {
  screen_put(0x07);
}

void screen_setup();
void screen_clear_all();
void screen_finish();
void screen_reset();
