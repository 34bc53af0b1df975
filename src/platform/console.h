// The text screen, the keyboard and the system console.
//
// The rest of the system sees one set of operations (below), the ones a PC
// text-mode display and keyboard offer: two pages of 25 x 80 cells with an
// attribute each and a cursor per page, window scrolling, keys read with their
// character and scan code. Two backends provide them:
//   - headless: the screen is a model in memory and keys come from a key
//     script; used for batch runs and tests;
//   - terminal: the same model, with the shown page drawn on a real terminal
//     in raw mode and keys decoded from the terminal's escape sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// Two text pages with a cursor each; the state both backends share.
struct ScreenModel {
  Cell pages[2][screen_rows][screen_cols];
  int cursor_row[2] = {0, 0};
  int cursor_col[2] = {0, 0};
  int shown_page = 0;
  int video_mode = 3;

  void write_cell(uint8_t b, uint8_t attr, int page);
  void scroll_window(int lines, int top, int left, int bottom, int right, uint8_t fill, int page);
  // The text of one row of the shown page, trailing blanks cut.
  std::string row_text(int row) const;
  // The attributes of one row of the shown page: two upper-case hex digits
  // per cell, 160 characters.
  std::string row_attributes(int row) const;
};

struct RawKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

// Thrown by a waiting key read when a key script is used up.
struct InputExhausted {};

class Console {
 public:
  virtual ~Console() = default;
  ScreenModel screen;

  virtual RawKey wait_raw_key() = 0;
  // Non-waiting: true and the key when one is ready.
  virtual bool poll_raw_key(RawKey& key) = 0;
  virtual void console_out(uint8_t b) = 0;
  // INKEY() was asked for a key and found one (true) or none (false). A
  // program spinning on INKEY() makes a long run of empty answers.
  virtual void note_inkey(bool found) {}
  // Brings the visible screen up to date with the model.
  virtual void present() {}
  // Gives the terminal back (idempotent); called at every exit.
  virtual void restore() {}
  // True for a real terminal, where messages shown before the screen is
  // restored would be lost.
  virtual bool interactive() const { return false; }

  // The shown page as it was just before the screen was restored at the end
  // of the run, for --screen.
  void take_snapshot() {
    for (int r = 0; r < screen_rows; ++r) {
      snapshot[r] = screen.row_text(r);
      attribute_snapshot[r] = screen.row_attributes(r);
    }
    snapshot_cursor_row = screen.cursor_row[screen.shown_page & 1];
    snapshot_cursor_col = screen.cursor_col[screen.shown_page & 1];
    has_snapshot = true;
  }
  std::string snapshot[screen_rows];
  std::string attribute_snapshot[screen_rows];
  int snapshot_cursor_row = 0, snapshot_cursor_col = 0;
  bool has_snapshot = false;

  // Every byte that reaches the teletype or the console, in order. Flushed at
  // each new line and before each key wait, so that `tail -f` and a killed
  // run show what was printed.
  void record(uint8_t b) {
    if (!transcript) return;
    if (std::fputc(b, transcript) == EOF || (b == 0x0A && std::fflush(transcript) != 0))
      transcript_failed();
  }
  void flush_transcript() {
    if (transcript && std::fflush(transcript) != 0) transcript_failed();
  }
  std::FILE* transcript = nullptr;

  // False while the console knows that a non-waiting poll cannot find a key
  // (a key script whose next key is for a waiting read, or used up).
  virtual bool may_have_key() const { return true; }

 protected:
  // Called by a console whose answer to may_have_key() may have changed.
  void keys_changed();

 private:
  void transcript_failed();
};

Console& console();
void install_console(std::unique_ptr<Console> c);
bool console_installed();

// The platform operations the screen layer is written against.
int get_video_mode();
void set_video_mode(int mode);
void show_page(int page);
void set_cursor(int row, int col, int page);
void get_cursor(int page, int& row, int& col);
void write_cell(uint8_t b, uint8_t attr, int page);
// On page: moves the rectangle up by lines rows (0: blanks it), filling
// with blanks of attribute fill.
void scroll_window(int lines, int top, int left, int bottom, int right, uint8_t fill, int page);
RawKey wait_raw_key();
// Tells the console what INKEY() found (see Console::note_inkey).
void note_inkey(bool found);
// False only when a non-waiting poll is known to find nothing: the active
// console holds no key for polls and no scan code is still to come. It is
// kept up to date from both, so that the keyboard check made at every taken
// jump costs a batch run's loops a test instead of a call into the console.
inline bool poll_may_find_key = true;
int poll_pending_or_console();
// 0 when no key is pending, else the next character; a special key arrives as
// 0 followed by its scan code on the next call.
inline int poll_console() {
  return poll_may_find_key ? poll_pending_or_console() : 0;
}
void console_out(uint8_t b);

// Type-ahead. The keyboard check takes every key the console has while the
// program runs; the keys it does not act on itself (all but ESC, Ctrl-S and
// Ctrl-P) wait here, oldest first, as a PC's keyboard buffer held what the
// program had not read yet. INKEY() and every read that waits for a key
// (WAIT, ACCEPT, INPUT, READ, the interactive commands) take from here
// first, so that nothing typed while a program computes or draws is lost.
// A key past the 64 waiting ones is dropped, as a full keyboard buffer did.
inline constexpr int type_ahead_size = 64;
// Keeps a key the check polled: a character, or the scan code that followed
// a 0 (poll_console).
void type_ahead_keep(int key);
bool type_ahead_waiting();
// The oldest waiting key; {0, 0} when none waits.
RawKey type_ahead_take();
// The oldest waiting key, or else a key waited for (wait_raw_key).
RawKey wait_typed_key();
// Forgets the waiting keys (a new run of the program).
void type_ahead_clear();

bool get_break_check();
void set_break_check(bool on);

// Writes the shown page (25 lines, trailing blanks cut) to a file.
bool dump_screen(const std::string& path);
// Writes the shown page's attributes (25 lines of 80 cells, two hex digits
// each) and a last line "cursor ROW COL" to a file.
bool dump_attributes(const std::string& path);

}  // namespace platform
