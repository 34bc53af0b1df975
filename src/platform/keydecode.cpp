#include "platform/keydecode.h"

#include <algorithm>
#include <cstring>

#include "platform/charset.h"
#include "platform/keys.h"

namespace platform {
namespace {

constexpr RawKey esc_key{27, 0x01};

// The keys that come as escape sequences.
enum Special {
  k_up,
  k_down,
  k_right,
  k_left,
  k_home,
  k_end,
  k_ins,
  k_del,
  k_pgup,
  k_pgdn,
  k_begin,  // the middle of the keypad
  k_f1,
  k_f12 = k_f1 + 11,
  k_shift_tab,
  k_none,
};

// The PC scan codes of a special key alone and with Shift, Ctrl and Alt.
struct Scans {
  uint8_t plain, shift, ctrl, alt;
};

constexpr Scans special_scans[] = {
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x4C, 0x4C, 0x8F, 0x4C},  // keypad 5
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},                                                      // F11
    {0x86, 0x88, 0x8A, 0x8C},                                                      // F12
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift-Tab (Ctrl-Tab, Alt-Tab)
};
static_assert(sizeof(special_scans) / sizeof(special_scans[0]) == k_none);

// Modifiers, in the order in which one wins over another.
enum Mod { mod_none, mod_shift, mod_ctrl, mod_alt };

// The xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mod mod_from_param(int p) {
  if (p < 2 || p > 16) return mod_none;
  int bits = p - 1;
  if (bits & (2 | 8)) return mod_alt;
  if (bits & 4) return mod_ctrl;
  if (bits & 1) return mod_shift;
  return mod_none;
}

RawKey special_key(Special s, Mod m) {
  const Scans& sc = special_scans[s];
  uint8_t scan = m == mod_alt     ? sc.alt
                 : m == mod_ctrl  ? sc.ctrl
                 : m == mod_shift ? sc.shift
                                  : sc.plain;
  return RawKey{0, scan};
}

// The key a byte stands for when it arrives alone.
RawKey plain_key(uint8_t b) {
  switch (b) {
    case 0x00:
      return RawKey{0, 0x03};  // Ctrl-@: the PC's Ctrl-2, no code
    case 0x08:
    case 0x7F:
      return RawKey{8, 0x0E};  // Backspace
    case 0x09:
      return RawKey{9, 0x0F};
    case 0x0A:
      return RawKey{10, 0x24};  // Ctrl-J
    case 0x0D:
      return RawKey{13, 0x1C};
    case 0x1B:
      return esc_key;
    case 0x1C:
      return RawKey{0x1C, 0x2B};  // Ctrl-Backslash
    case 0x1D:
      return RawKey{0x1D, 0x1B};  // Ctrl-]
    case 0x1E:
      return RawKey{0x1E, 0x07};  // Ctrl-^
    case 0x1F:
      return RawKey{0x1F, 0x0C};  // Ctrl-_
  }
  if (b < 0x1B) return RawKey{b, letter_scan(static_cast<char>('@' + b))};  // Ctrl-letters
  return key_for_char(b);
}

// Alt with a character key: the PC gives character 0 and the key's scan
// code. Shifted characters count as their unshifted key (US layout). False
// for characters without an Alt form.
bool alt_key(uint8_t c, RawKey& key) {
  static const char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  static const char unshifted[] = "1234567890-=[];'`\\,./";
  if (const char* p = c ? std::strchr(shifted, c) : nullptr)
    c = static_cast<uint8_t>(unshifted[p - shifted]);
  if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 10 && c != 13)
    c = static_cast<uint8_t>('@' + c);
  if (uint8_t s = letter_scan(static_cast<char>(c))) {
    key = RawKey{0, s};
    return true;
  }
  uint8_t scan = 0;
  if (c >= '1' && c <= '9') {
    scan = static_cast<uint8_t>(0x78 + (c - '1'));
  } else {
    switch (c) {
      case '0':
        scan = 0x81;
        break;
      case '-':
        scan = 0x82;
        break;
      case '=':
        scan = 0x83;
        break;
      case '[':
        scan = 0x1A;
        break;
      case ']':
        scan = 0x1B;
        break;
      case ';':
        scan = 0x27;
        break;
      case '\'':
        scan = 0x28;
        break;
      case '`':
        scan = 0x29;
        break;
      case '\\':
        scan = 0x2B;
        break;
      case ',':
        scan = 0x33;
        break;
      case '.':
        scan = 0x34;
        break;
      case '/':
        scan = 0x35;
        break;
      case 0x08:
      case 0x7F:
        scan = 0x0E;
        break;  // Alt-Backspace
      case 0x09:
        scan = 0xA5;
        break;  // Alt-Tab
      case 0x0A:
      case 0x0D:
        scan = 0x1C;
        break;  // Alt-Enter
      case ' ':
        key = RawKey{' ', 0x39};  // the PC keeps the blank
        return true;
    }
  }
  if (!scan) return false;
  key = RawKey{0, scan};
  return true;
}

// A character key with modifiers, as the CSI u and modifyOtherKeys forms
// report it.
bool char_key(int code, Mod m, RawKey& key) {
  if (code < 0 || code > 0x7F) return false;
  uint8_t c = static_cast<uint8_t>(code);
  if (m == mod_alt) return alt_key(c, key);
  if (m == mod_ctrl && ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))) c &= 0x1F;
  key = plain_key(c);
  return true;
}

// The keys of the "CSI n ~" form; shifted F-keys of the F13 to F20 numbering
// come with an implied Shift.
Special tilde_special(int code, Mod& implied) {
  implied = mod_none;
  switch (code) {
    case 1:
    case 7:
      return k_home;
    case 2:
      return k_ins;
    case 3:
      return k_del;
    case 4:
    case 8:
      return k_end;
    case 5:
      return k_pgup;
    case 6:
      return k_pgdn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<Special>(k_f1 + code - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<Special>(k_f1 + 5 + code - 17);
    case 23:
    case 24:
      return static_cast<Special>(k_f1 + 10 + code - 23);
  }
  // F13 to F20 are Shift-F3 to Shift-F10.
  static const int shifted_codes[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (shifted_codes[i] == code) {
      implied = mod_shift;
      return static_cast<Special>(k_f1 + 2 + i);
    }
  }
  return k_none;
}

// The keys of the CSI and SS3 forms ending in a letter.
Special letter_special(uint8_t final_byte, bool ss3, Mod& implied) {
  implied = mod_none;
  switch (final_byte) {
    case 'A':
      return k_up;
    case 'B':
      return k_down;
    case 'C':
      return k_right;
    case 'D':
      return k_left;
    case 'H':
      return k_home;
    case 'F':
      return k_end;
    case 'E':
      return k_begin;
    case 'G':
      return ss3 ? k_none : k_begin;  // Linux console keypad 5
    case 'P':
      return k_f1;
    case 'Q':
      return static_cast<Special>(k_f1 + 1);
    case 'R':
      return static_cast<Special>(k_f1 + 2);
    case 'S':
      return static_cast<Special>(k_f1 + 3);
    case 'Z':
      return ss3 ? k_none : k_shift_tab;
  }
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt: CSI shift-arrows, SS3 ctrl-arrows
    implied = ss3 ? mod_ctrl : mod_shift;
    static const Special arrows[] = {k_up, k_down, k_right, k_left};
    return arrows[final_byte - 'a'];
  }
  return k_none;
}

// The application keypad's characters (SS3 finals), 0 when not one of them.
uint8_t keypad_char(uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return static_cast<uint8_t>('0' + final_byte - 'p');
  switch (final_byte) {
    case 'M':
      return 13;
    case 'X':
      return '=';
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
  }
  return 0;
}

bool is_control(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

struct Decoded {
  size_t used = 0;  // 0: more bytes are needed
  bool has_key = false;
  RawKey key;
  bool refused = false;  // a character the PC character set lacks
};

Decoded with_key(size_t used, RawKey key) {
  return Decoded{used, true, key};
}
Decoded without_key(size_t used) {
  return Decoded{used, false, RawKey{}};
}

// ESC followed by a character typed within the timeout: Alt and that key.
Decoded alt_char(uint8_t c, size_t used) {
  RawKey k;
  if (alt_key(c, k)) return with_key(used, k);
  return without_key(used);
}

// p[0] is ESC and p[1] is '[' (CSI) or 'O' (SS3); alt: an ESC came before.
Decoded decode_sequence(const uint8_t* p, size_t n, bool final, bool alt) {
  bool ss3 = p[1] == 'O';
  if (n == 2) return final ? alt_char(p[1], 2) : Decoded{};
  if (is_control(p[2]) || p[2] >= 0x80) return alt_char(p[1], 2);
  if (!ss3 && p[2] == '[') {  // Linux console: ESC [ [ A to E
    if (n == 3) return final ? without_key(3) : Decoded{};
    uint8_t f = p[3];
    if (f >= 'A' && f <= 'E')
      return with_key(4,
                      special_key(static_cast<Special>(k_f1 + f - 'A'), alt ? mod_alt : mod_none));
    return without_key(is_control(f) ? 3 : 4);
  }

  int params[4] = {0, 0, 0, 0};
  int index = 0;
  bool any_param = false, in_sub = false;
  uint8_t marker = 0, final_byte = 0;
  size_t i = 2;
  for (;; ++i) {
    if (i >= KeyDecoder::max_sequence) return without_key(i);  // not a key: drop it
    if (i >= n) return final ? without_key(n) : Decoded{};
    uint8_t b = p[i];
    if (b >= '0' && b <= '9') {
      any_param = true;
      if (!in_sub) params[index] = std::min(params[index] * 10 + (b - '0'), 9999);
    } else if (b == ';') {
      any_param = true;
      in_sub = false;
      if (index < 3) ++index;
    } else if (b == ':') {
      in_sub = true;  // sub-parameters add nothing a key needs
    } else if (b >= '<' && b <= '?') {
      marker = b;
    } else if (is_control(b) || b >= 0x80) {
      return without_key(i);  // cut short: drop what came, decode b afresh
    } else if (b >= 0x20 && b <= 0x2F && b != '$') {
      // an intermediate byte
    } else {
      final_byte = b;  // 0x40 to 0x7E, or rxvt's "$"
      ++i;
      break;
    }
  }
  int count = any_param ? index + 1 : 0;
  // Private forms (mouse reports, device attributes) are not keys.
  if (marker) return without_key(i);

  Mod m = mod_none, implied = mod_none;
  Special s = k_none;
  RawKey key;
  if (!ss3 && (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')) {
    if (final_byte == '~' && count >= 3 && params[0] == 27) {  // xterm modifyOtherKeys
      m = alt ? mod_alt : mod_from_param(params[1]);
      return char_key(params[2], m, key) ? with_key(i, key) : without_key(i);
    }
    s = tilde_special(params[0], implied);
    if (final_byte == '~')
      m = count >= 2 ? mod_from_param(params[1]) : mod_none;
    else
      m = final_byte == '$' ? mod_shift : mod_ctrl;  // "@" is Ctrl-Shift
  } else if (!ss3 && final_byte == 'u') {            // CSI code ; mod u
    m = alt ? mod_alt : mod_from_param(count >= 2 ? params[1] : 1);
    return char_key(params[0], m, key) ? with_key(i, key) : without_key(i);
  } else {
    s = letter_special(final_byte, ss3, implied);
    // "CSI 1 ; 5 A" and the older "CSI 5 A" and "SS3 5 A"
    m = mod_from_param(count >= 2 ? params[1] : count == 1 ? params[0] : 1);
    if (s == k_none && ss3) {
      uint8_t c = keypad_char(final_byte);
      if (!c) return without_key(i);
      if (alt) return alt_char(c, i);
      return with_key(i, plain_key(c));
    }
  }
  if (s == k_none) return without_key(i);
  m = std::max(m, implied);
  if (alt) m = mod_alt;
  return with_key(i, special_key(s, m));
}

Decoded decode_utf8(const uint8_t* p, size_t n, bool final) {
  uint8_t lead = p[0];
  size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  if (len == 0) return without_key(1);
  uint32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return final ? without_key(n) : Decoded{};
    if ((p[i] & 0xC0) != 0x80) return without_key(i);
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  int c = cp437_from_code_point(cp);
  if (c < 0) {
    Decoded d = without_key(len);
    d.refused = true;
    return d;
  }
  return with_key(len, RawKey{static_cast<uint8_t>(c), 0});
}

Decoded decode_one(const uint8_t* p, size_t n, bool final, bool utf8) {
  uint8_t b = p[0];
  if (b >= 0x80 && utf8) return decode_utf8(p, n, final);
  if (b != 0x1B) return with_key(1, plain_key(b));
  if (n == 1) return final ? with_key(1, esc_key) : Decoded{};
  uint8_t c = p[1];
  if (c == '[' || c == 'O') return decode_sequence(p, n, final, false);
  if (c == 0x1B) {
    if (n == 2) return final ? with_key(1, esc_key) : Decoded{};
    if (p[2] == '[' || p[2] == 'O') {
      Decoded d = decode_sequence(p + 1, n - 1, final, true);
      if (d.used == 0) return d;
      ++d.used;
      return d;
    }
    return with_key(1, esc_key);
  }
  if (c >= 0x80) return with_key(1, esc_key);
  return alt_char(c, 2);
}

}  // namespace

void KeyDecoder::decode(bool final, std::vector<RawKey>& keys) {
  size_t start = 0;
  while (start < count_) {
    Decoded d = decode_one(held_ + start, count_ - start, final, utf8_);
    if (d.used == 0) break;
    if (d.has_key) keys.push_back(d.key);
    if (d.refused) ++refused_;
    start += d.used;
  }
  std::memmove(held_, held_ + start, count_ - start);
  count_ -= start;
}

void KeyDecoder::feed(const uint8_t* data, size_t n, std::vector<RawKey>& keys) {
  // What stays held after a decode is an unfinished sequence shorter than
  // max_sequence, so at least max_sequence bytes fit each round.
  while (n > 0) {
    size_t take = std::min(n, sizeof(held_) - count_);
    std::memcpy(held_ + count_, data, take);
    count_ += take;
    data += take;
    n -= take;
    decode(false, keys);
  }
}

void KeyDecoder::expire(std::vector<RawKey>& keys) {
  decode(true, keys);
}

}  // namespace platform
