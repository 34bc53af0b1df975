// Drawing the screen on a terminal: attributes as ANSI colours, the PC
// character set as UTF-8 or ASCII, the locale test, and drawing by
// difference (checked exactly for small changes, and against a small
// terminal model for many random ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "platform/charset.h"
#include "platform/termdraw.h"

using namespace platform;

namespace {

TEST(TerminalColours, AttributeToSgr) {
  struct {
    uint8_t attr;
    const char* sgr;
  } const table[] = {
      {0x07, "\x1b[37;40m"},  // light grey on black
      {0x0F, "\x1b[97;40m"},  // bright white
      {0x70, "\x1b[30;47m"},  // the enhanced attribute: black on grey
      {0x1E, "\x1b[93;44m"},  // yellow (bright brown) on blue
      {0x06, "\x1b[33;40m"},  // brown is ANSI 3
      {0x01, "\x1b[34;40m"},  // PC 1 is blue, ANSI 4
      {0x04, "\x1b[31;40m"},  // PC 4 is red, ANSI 1
      {0x4F, "\x1b[97;41m"},  // white on red
      {0x08, "\x1b[90;40m"},  // dark grey
      {0x3B, "\x1b[96;46m"},  // bright cyan on cyan
      {0xF0, "\x1b[30;47m"},  // blink bit: the dark background, no blinking
      {0x8C, "\x1b[91;40m"},
  };
  for (const auto& t : table) EXPECT_EQ(sgr_for_attr(t.attr), t.sgr) << int(t.attr);
}

std::string glyph(const Glyphs& g, uint8_t b) {
  return std::string(g.bytes[b], g.length[b]);
}

TEST(TerminalCharset, Utf8Glyphs) {
  Glyphs g;
  make_glyphs(true, g);
  EXPECT_EQ(glyph(g, 'A'), "A");
  EXPECT_EQ(glyph(g, 0xC9), "\xe2\x95\x94");  // double top-left corner
  EXPECT_EQ(glyph(g, 0xCD), "\xe2\x95\x90");  // double horizontal
  EXPECT_EQ(glyph(g, 0xBA), "\xe2\x95\x91");  // double vertical
  EXPECT_EQ(glyph(g, 0xC4), "\xe2\x94\x80");  // single horizontal
  EXPECT_EQ(glyph(g, 0xB3), "\xe2\x94\x82");  // single vertical
  EXPECT_EQ(glyph(g, 0xDA), "\xe2\x94\x8c");  // single top-left corner
  EXPECT_EQ(glyph(g, 0xB1), "\xe2\x96\x92");  // medium shade
  EXPECT_EQ(glyph(g, 0xDB), "\xe2\x96\x88");  // full block
  EXPECT_EQ(glyph(g, 0x82), "\xc3\xa9");      // e acute
  EXPECT_EQ(glyph(g, 0xE1), "\xc3\x9f");      // sharp s
  EXPECT_EQ(glyph(g, 0x01), "\xe2\x98\xba");  // the smiley, not a control byte
  EXPECT_EQ(glyph(g, 0x07), "\xe2\x80\xa2");  // bullet: a glyph, never a bell
  EXPECT_EQ(glyph(g, 0x1B), "\xe2\x86\x90");  // left arrow: never an ESC
  EXPECT_EQ(glyph(g, 0x00), " ");
  EXPECT_EQ(glyph(g, 0xFF), " ");
}

TEST(TerminalCharset, AsciiFallback) {
  Glyphs g;
  make_glyphs(false, g);
  const char* box = "\xc9\xcd\xbb\xba\xc8\xbc\xda\xc4\xbf\xb3\xc0\xd9\xc5";
  std::string drawn;
  for (const char* p = box; *p; ++p) drawn += glyph(g, static_cast<uint8_t>(*p));
  EXPECT_EQ(drawn, "+=+|+++-+|+++");
  EXPECT_EQ(glyph(g, 0x82), "e");
  EXPECT_EQ(glyph(g, 0xDB), "#");
  EXPECT_EQ(glyph(g, 'q'), "q");
  // Every glyph is one printable ASCII byte: nothing the terminal could
  // take as a control character.
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(g.length[b], 1) << b;
    EXPECT_GE(g.bytes[b][0], 0x20) << b;
    EXPECT_LT(g.bytes[b][0], 0x7F) << b;
  }
}

TEST(TerminalCharset, UpperHalfMapsBackOneToOne) {
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(cp437_from_code_point(cp437_code_point(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(cp437_from_code_point(0x263A), -1);  // the smiley is not typed as Ctrl-A
  EXPECT_EQ(cp437_from_code_point('A'), -1);
}

TEST(TerminalCharset, LocaleDecidesUtf8) {
  struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } const table[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, "C.UTF-8", nullptr, true},
      {"sr_RS.UTF-8@latin", nullptr, nullptr, true},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL wins
      {"", "", "en_US.UTF-8", true},         // empty means not set
      {nullptr, "en_US.ISO-8859-1", "en_US.UTF-8", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const auto& t : table)
    EXPECT_EQ(locale_is_utf8(t.all, t.ctype, t.lang), t.utf8)
        << (t.all ? t.all : "-") << " " << (t.ctype ? t.ctype : "-") << " "
        << (t.lang ? t.lang : "-");
}

using Page = Cell[screen_rows][screen_cols];

struct DrawTest : ::testing::Test {
  Glyphs glyphs;
  Page page;
  TermFrame frame;
  std::string out;
  void SetUp() override {
    make_glyphs(true, glyphs);
    for (auto& row : page)
      for (Cell& c : row) c = Cell{' ', 0x07};
  }
  std::string draw(int row, int col) {
    out.clear();
    render_frame(page, row, col, glyphs, frame, out);
    return out;
  }
};

TEST_F(DrawTest, FirstFrameClearsAndDrawsEverything) {
  page[0][0] = Cell{'A', 0x1E};
  std::string s = draw(0, 0);
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(s.find("\x1b[93;44mA\x1b[37;40m"), std::string::npos);
  // 2000 cells: 'A' and 1999 blanks.
  EXPECT_EQ(std::count(s.begin(), s.end(), ' '), 1999);
  EXPECT_TRUE(frame.valid);
}

TEST_F(DrawTest, UnchangedFrameEmitsOnlyTheCursorMove) {
  draw(0, 0);
  EXPECT_EQ(draw(0, 0), "");
  EXPECT_EQ(draw(10, 20), "\x1b[11;21H");
  EXPECT_EQ(draw(10, 20), "");
}

TEST_F(DrawTest, OneChangedCellIsOneMoveAndTheCell) {
  draw(0, 0);
  page[5][10] = Cell{'X', 0x07};
  EXPECT_EQ(draw(5, 11), "\x1b[6;11HX");
  page[5][11] = Cell{'Y', 0x70};
  EXPECT_EQ(draw(5, 12), "\x1b[30;47mY");  // the cursor is already there
  page[7][0] = Cell{0xC9, 0x70};
  EXPECT_EQ(draw(0, 0), "\x1b[8H\xe2\x95\x94\x1b[H");
}

TEST_F(DrawTest, ShortMovesWithinARowAndToTheNext) {
  draw(0, 0);
  page[3][2] = Cell{'a', 0x07};
  page[3][7] = Cell{'b', 0x07};
  page[3][8] = Cell{'c', 0x07};
  page[4][0] = Cell{'d', 0x07};
  page[4][2] = Cell{'e', 0x07};
  EXPECT_EQ(draw(4, 3), "\x1b[4;3Ha\x1b[4Cbc\r\nd\x1b[Ce");
}

TEST_F(DrawTest, CursorIsForgottenAfterTheLastColumn) {
  draw(0, 0);
  page[2][79] = Cell{'z', 0x07};
  page[2][79 - 1] = Cell{'y', 0x07};
  page[3][0] = Cell{'w', 0x07};
  // Past column 79 the terminal's cursor is not trusted: a full move.
  EXPECT_EQ(draw(3, 1), "\x1b[3;79Hyz\x1b[4Hw");
}

// A tiny terminal that understands what the renderer emits.
struct MiniTerminal {
  Cell cells[screen_rows][screen_cols];
  int row = 0, col = 0;
  int attr = -1;

  static int attr_of_sgr(int fg, int bg) {
    static const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int a = fg >= 90 ? 8 + pc_of_ansi[fg - 90] : pc_of_ansi[fg - 30];
    return a | pc_of_ansi[bg - 40] << 4;
  }

  void feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      if (s[i] == '\r') {
        col = 0;
        ++i;
      } else if (s[i] == '\n') {
        ++row;
        ++i;
      } else if (s[i] == '\x1b') {
        ASSERT_EQ(s[i + 1], '[');
        size_t j = i + 2;
        int p[3] = {0, 0, 0}, n = 0;
        bool any = false;
        while (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';') {
          if (s[j] == ';') {
            ++n;
          } else {
            p[n] = p[n] * 10 + (s[j] - '0');
            any = true;
          }
          ++j;
        }
        char f = s[j];
        if (f == 'H') {
          row = any ? p[0] - 1 : 0;
          col = n >= 1 ? p[1] - 1 : 0;
        } else if (f == 'C') {
          col += any ? p[0] : 1;
        } else if (f == 'm') {
          attr = p[0] == 0 ? -1 : attr_of_sgr(p[0], p[1]);
        } else if (f == 'J') {
          for (auto& r : cells)
            for (Cell& c : r) c = Cell{'?', 0xFF};
        }
        i = j + 1;
      } else {
        ASSERT_TRUE(row >= 0 && row < screen_rows && col >= 0 && col < screen_cols)
            << row << "," << col;
        ASSERT_GE(attr, 0);
        cells[row][col] = Cell{static_cast<uint8_t>(s[i]), static_cast<uint8_t>(attr)};
        if (col < screen_cols - 1) ++col;  // no wrapping
        ++i;
      }
    }
  }
};

TEST(DrawByDifference, TerminalFollowsTheModelThroughRandomChanges) {
  Glyphs glyphs;
  make_glyphs(false, glyphs);  // one byte per cell keeps the model terminal simple
  Page page;
  for (auto& row : page)
    for (Cell& c : row) c = Cell{' ', 0x07};
  TermFrame frame;
  MiniTerminal term;
  std::mt19937 rng(99);
  std::string out;
  for (int round = 0; round < 300; ++round) {
    int changes = static_cast<int>(rng() % (round % 10 == 0 ? 2000 : 20));
    for (int i = 0; i < changes; ++i) {
      Cell& c = page[rng() % screen_rows][rng() % screen_cols];
      c = Cell{static_cast<uint8_t>(0x20 + rng() % 95),
               static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 128 : 0x07)};
    }
    if (round == 150) frame.valid = false;  // as after a resize
    int row = static_cast<int>(rng() % screen_rows), col = static_cast<int>(rng() % screen_cols);
    out.clear();
    render_frame(page, row, col, glyphs, frame, out);
    term.feed(out);
    if (::testing::Test::HasFatalFailure()) return;
    for (int r = 0; r < screen_rows; ++r)
      for (int c = 0; c < screen_cols; ++c) {
        ASSERT_EQ(term.cells[r][c].ch, page[r][c].ch)
            << "round " << round << " at " << r << "," << c;
        ASSERT_EQ(term.cells[r][c].attr, page[r][c].attr & 0x7F) << "round " << round;
      }
    ASSERT_EQ(term.row, row);
    ASSERT_EQ(term.col, col);
  }
}

}  // namespace
