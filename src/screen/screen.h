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

// Key codes of special keys, indexed by scan code 0x00 to 0x84; 0 for keys
// without a code.
inline constexpr int key_code_count = 0x85;
constexpr uint8_t key_code_of_scan(int scan) {
  if (scan == 0x0F) return 0x8F;                                                      // Shift-Tab
  if (scan >= 0x3B && scan <= 0x44) return static_cast<uint8_t>(0x80 + scan - 0x3B);  // F1-F10
  if (scan >= 0x54 && scan <= 0x5D) return static_cast<uint8_t>(0x90 + scan - 0x54);  // Shift-F
  if (scan >= 0x5E && scan <= 0x67) return static_cast<uint8_t>(0xA0 + scan - 0x5E);  // Ctrl-F
  if (scan >= 0x68 && scan <= 0x71) return static_cast<uint8_t>(0xE0 + scan - 0x68);  // Alt-F
  if (scan >= 0x78 && scan <= 0x80) return static_cast<uint8_t>(0xB1 + scan - 0x78);  // Alt-1..9
  switch (scan) {
    case 0x47:
      return 0x8A;  // Home
    case 0x4B:
      return 0x8B;  // Left
    case 0x4F:
      return 0x8C;  // End
    case 0x48:
      return 0x8D;  // Up
    case 0x50:
      return 0x8E;  // Down
    case 0x49:
      return 0x9A;  // PgUp
    case 0x4D:
      return 0x9B;  // Right
    case 0x51:
      return 0x9C;  // PgDn
    case 0x52:
      return 0x9D;  // Ins
    case 0x53:
      return 0x9E;  // Del
    case 0x77:
      return 0xAA;  // Ctrl-Home
    case 0x73:
      return 0xAB;  // Ctrl-Left
    case 0x75:
      return 0xAC;  // Ctrl-End
    case 0x72:
      return 0xAE;  // Ctrl-PrtSc
    case 0x84:
      return 0xBA;  // Ctrl-PgUp
    case 0x74:
      return 0xBB;  // Ctrl-Right
    case 0x76:
      return 0xBC;  // Ctrl-PgDn
    case 0x81:
      return 0xB0;  // Alt-0
    case 0x82:
      return 0xBD;  // Alt-minus
    case 0x83:
      return 0xBE;  // Alt-equals
  }
  // Alt-letters as the table has them (several letters share a code).
  constexpr uint8_t qwerty[] = {0xD1, 0xD8, 0xC5, 0xD2, 0xD4, 0xD9, 0xD5, 0xC9, 0xCF, 0xD0};
  constexpr uint8_t home[] = {0xC1, 0xD3, 0xC4, 0xD6, 0xD7, 0xD8, 0xDA, 0xDB, 0xDC};
  constexpr uint8_t bottom[] = {0xDA, 0xD8, 0xC3, 0xD6, 0xC2, 0xCE, 0xCD};
  if (scan >= 0x10 && scan <= 0x19) return qwerty[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return home[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return bottom[scan - 0x2C];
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

// A translated keystroke: the character, or the code of a special key.
uint8_t read_key();
// read_key, swallowing Ctrl-P after toggling the printer.
uint8_t wait_key();
inline void beep() {
  screen_put(0x07);
}

void screen_setup();
void screen_clear_all();
void screen_finish();
void screen_reset();
