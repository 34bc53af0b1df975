// Turns the bytes a terminal sends for keystrokes into the PC keyboard's
// (character, scan code) pairs.
//
// The decoder knows the sequences of every common terminal at once, whatever
// TERM says: xterm and its followers (CSI and SS3 forms, modifier parameters
// ";2" shift, ";3" alt, ";5" ctrl), the "CSI n ~" keys, the Linux console
// (ESC [ [ A to E for F1 to F5) and rxvt (ESC [ 11 ~ for F1, "$" for shift,
// "^" for ctrl). Alt arrives as an ESC before the key. A lone ESC cannot be
// told from the start of a sequence until a short time passes without
// another byte; the decoder does not read clocks: the caller says when that
// time ran out (expire), which keeps the decoder pure and testable.
//
// Choices where terminals disagree:
//   - ESC [ 23 ~ and ESC [ 24 ~ are F11 and F12 (xterm, Linux console,
//     rxvt); ESC [ 25 ~ to ESC [ 34 ~ (F13 to F20) are Shift-F3 to Shift-F10,
//     the numbering rxvt and the DEC terminals use (shift adds 10).
//   - Shift with an arrow, Home, End, PgUp, PgDn, Ins or Del is the plain
//     key, as on the PC; Ctrl and Alt have their own scan codes; with several
//     modifiers Alt wins over Ctrl, Ctrl over Shift.
//   - DEL (0x7F) and Ctrl-H are Backspace; LF (Ctrl-J) is Ctrl-J, not Enter
//     (a terminal in raw mode sends CR for Enter); NUL (Ctrl-@) is the PC's
//     Ctrl-2, which has no code.
//   - Two ESCs in a row are the ESC key followed by whatever the second
//     starts, except ESC ESC [ ... and ESC ESC O ..., which is how rxvt and
//     PuTTY send Alt with a special key.
//   - A sequence the decoder does not know, or one cut short by the timeout,
//     is dropped whole: it must not arrive as an ESC, which would interrupt
//     the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/console.h"

namespace platform {

class KeyDecoder {
 public:
  // utf8: non-ASCII input arrives as UTF-8 and is mapped to the PC
  // character set (characters it lacks give no key and are counted for
  // take_refused); otherwise a byte of
  // 0x80 and above is taken as the character itself.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Takes bytes read from the terminal; every key they complete is appended
  // to keys. Bytes that may begin a longer sequence are held.
  void feed(const uint8_t* data, size_t n, std::vector<RawKey>& keys);

  // No byte came within the escape timeout: the held bytes are decoded as
  // they stand (a lone ESC is the ESC key; ESC and a character is Alt with
  // that character).
  void expire(std::vector<RawKey>& keys);

  // True while bytes are held waiting for more.
  bool waiting() const { return count_ > 0; }

  // How many typed characters the PC character set lacks (and so gave no
  // key) since the last call; the console answers each with the bell.
  int take_refused() {
    int n = refused_;
    refused_ = 0;
    return n;
  }

  // Longest sequence held; anything longer is not a key and is dropped.
  static constexpr size_t max_sequence = 32;

 private:
  void decode(bool final, std::vector<RawKey>& keys);

  bool utf8_;
  uint8_t held_[max_sequence * 2];
  size_t count_ = 0;
  int refused_ = 0;
};

}  // namespace platform
