// The IBM PC character set (code page 437) on a terminal: each of the 256
// screen bytes as UTF-8, or as a plain ASCII look-alike when the terminal's
// locale is not UTF-8; and the way back for typed non-ASCII characters.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point of the glyph the PC shows for byte b. Bytes 0x01 to
// 0x1F and 0x7F are the PC's symbol glyphs (smileys, card suits, arrows, the
// house), not control characters: the screen shows every byte as a glyph.
uint32_t cp437_code_point(uint8_t b);

// The screen byte whose glyph is the code point cp, or -1. Only the upper half
// (0x80 to 0xFF) is searched: a typed arrow symbol must not arrive as a
// control key.
int cp437_from_code_point(uint32_t cp);

// An ASCII character that looks like the glyph of b (box drawing as + - | =,
// shades as #, accented letters as their base letter).
char cp437_ascii(uint8_t b);

// Writes the UTF-8 form of cp into out (at least 4 bytes); returns its length.
int utf8_encode(uint32_t cp, char* out);

// True when the locale named by the environment uses UTF-8: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty decides, as the C
// library would. Any of them may be null.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The same for this process's environment.
bool environment_is_utf8();

// How each screen byte is written to the terminal.
struct Glyphs {
  char bytes[256][4];
  uint8_t length[256];
};

// The 256 glyphs as UTF-8 (utf8 true) or as ASCII look-alikes. Bytes 0x00
// and 0xFF (a blank on the PC) are written as a plain space either way.
void make_glyphs(bool utf8, Glyphs& g);

}  // namespace platform
