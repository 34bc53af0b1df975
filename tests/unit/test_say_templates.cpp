// The SAY templates and the key code table, table by table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/screen.h"
#include "forms/say.h"
#include "values/stack.h"

namespace {

std::string through_character_template(const char* text, const char* picture) {
  char out[64];
  character_template(text, picture, out);
  return out;
}

// The number (as a field's text) through a numeric template.
std::string through_numeric_template(const char* number, const char* picture) {
  reset_value_stack();
  push_byte('N');
  push_text(number);
  vstack.operand_a = pop_value();
  char p[64];
  std::strcpy(p, picture);
  numeric_template(p);
  return p;
}

TEST(SayTemplates, CharacterTemplate) {
  struct {
    const char *text, *picture, *shown;
  } const cases[] = {
      {"ABC123", "X-99", "A- 1"},  // the literal uses up the B; C is no digit
      {"abc", "!!!", "ABC"},       // "!" shows the character in capitals
      {"aB1", "AAA", "aB1"},       // "A" shows the character
      {"1x3", "9#9", "1 3"},
      {"ab", "X!X!", "aB  "},  // the value runs out: blanks
      {"ab", "(X)", "(b)"},    // literals show themselves, using a character
      {"", "X9!A", "    "},    // an empty value
      {"T", "X", "T"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(through_character_template(c.text, c.picture), c.shown) << c.text << " " << c.picture;
}

TEST(SayTemplates, NumericTemplate) {
  struct {
    const char *number, *picture, *shown;
  } const cases[] = {
      {"12.5", "$$,$$9.99", "$$$$12.50"},
      {"-123", "99,999", "  -123"},
      {"1234.5", "9,999.99", "1,234.50"},
      {"-5", "$$$,$$9.99", "$$$$$-5.00"},
      {"7", "***9", "***7"},
      {"3.14159", "999.99", "  3.14"},  // decimals cut, not rounded
      {"-12", "999", "-12"},
      {"0", "$$$", "$$0"},
      {"1234567", "9,999,999", "1,234,567"},
      {"-1234", "9,999,999", "   -1,234"},  // the sign on the comma
      {"12", "Total 999 DM", "Total  12 DM"},
      {"5", "99.", " 5."},  // a point without decimal places
      // No digit position before the point: an integer part of 0 is lost
      // and the number still fits.
      {"0.25", ".99", ".25"},
      {"0", ".99", ".00"},
      {"0.5", "Rate .9", "Rate .5"},
      {"1.25", ".99", "***"},   // an integer part that is not 0 does not fit
      {"-0.25", ".99", "***"},  // nor does a sign
      // Too wide for the template: asterisks, never a number cut short.
      {"-12", "99", "**"},
      {"123", "99", "**"},
      {"1234567", "99,999.99", "*********"},
      {"100", "$$", "**"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(through_numeric_template(c.number, c.picture), c.shown)
        << c.number << " " << c.picture;
}

// The Alt-letters read as the keyboard table gives them, shared codes and
// all: programs of the time test these codes.
TEST(KeyCodes, AltLettersFollowTheTable) {
  struct Row {
    const char* letters;
    int first_scan;
    std::vector<int> codes;
  };
  const Row rows[] = {
      {"QWERTYUIOP", 0x10, {0xD1, 0xD8, 0xC5, 0xD2, 0xD4, 0xD9, 0xD5, 0xC9, 0xCF, 0xD0}},
      {"ASDFGHJKL", 0x1E, {0xC1, 0xD3, 0xC4, 0xD6, 0xD7, 0xD8, 0xDA, 0xDB, 0xDC}},
      {"ZXCVBNM", 0x2C, {0xDA, 0xD8, 0xC3, 0xD6, 0xC2, 0xCE, 0xCD}},
  };
  for (const Row& r : rows)
    for (size_t i = 0; r.letters[i]; ++i)
      EXPECT_EQ(key_codes[r.first_scan + i], r.codes[i]) << "Alt-" << r.letters[i];
  // Alt-W, Alt-H and Alt-X share 0xD8.
  EXPECT_EQ(key_codes[0x11], 0xD8);
  EXPECT_EQ(key_codes[0x23], 0xD8);
  EXPECT_EQ(key_codes[0x2D], 0xD8);
  EXPECT_EQ(key_codes[0x1A], 0);  // the key after P has no code
  EXPECT_EQ(key_codes[0x27], 0);  // nor the one after L
}

}  // namespace
