// Packed numbers: the 6-byte form of memory files, index keys and CALL.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "memvars/packed.h"
#include "values/stack.h"

namespace {

// Pushes the internal form of a decimal text such as "-0.005".
void push_internal(const std::string& text) {
  // Builds the header bytes from the text. For example, "-0.005" gives an empty integer part and
  // decimals "005": first byte 0x80|0x40|3 = 0xC3, second byte 0x80, then the text "005".
  bool negative = text[0] == '-';
  std::string t = negative ? text.substr(1) : text;
  size_t point = t.find('.');
  std::string ints = t.substr(0, point),
              decs = point == std::string::npos ? "" : t.substr(point + 1);
  while (!ints.empty() && ints[0] == '0') ints.erase(0, 1);
  // A zero value never carries the sign bit; instead 0x40 is set in the second header byte, so
  // "0.00" gives 0x82 0xC0.
  bool zero = (ints + decs).find_first_not_of('0') == std::string::npos;
  push_byte(0xCE);
  push_byte(static_cast<uint8_t>(0x80 | (negative && !zero ? 0x40 : 0) | decs.size()));
  push_byte(static_cast<uint8_t>(0x80 | (zero ? 0x40 : 0) | ints.size()));
  push_text((ints + decs).c_str());
}

// Renders bytes as upper-case two-digit hex separated by single spaces, matching the case tables.
std::string hex(const uint8_t* p, int n) {
  std::string out;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}

// Data bytes of the value at pos, headers in hex, then the digits.
std::string internal_form(int pos) {
  // Reads the digits as a NUL-terminated string after the two header bytes.
  const uint8_t* d = value_data(pos);
  return hex(d, 2) + " " + std::string(reinterpret_cast<const char*>(d + 2));
}

class Packed : public ::testing::Test {
 protected:
  void SetUp() override { reset_value_stack(); }
};

// In the packed form, bit 0x80 of the first byte is the sign, and the rest is 0x40 plus the
// position of the first significant digit minus one: "123.45" gives 0x42, "7" gives 0x40, "0.5"
// gives 0x3F. Ten BCD digits follow.
TEST_F(Packed, PackAndUnpack) {
  struct Case {
    const char* number;
    const char* packed;
    int dec;
    const char* back;  // the internal form after unpacking
  } cases[] = {
      {"123.45", "42 12 34 50 00 00", 2, "82 83 12345"},
      {"-0.005", "BD 50 00 00 00 00", 3, "C3 80 005"},
      {"0.5", "3F 50 00 00 00 00", 1, "81 80 5"},
      {"7", "40 70 00 00 00 00", 0, "80 81 7"},
      {"-12.50", "C1 12 50 00 00 00", 2, "C2 82 1250"},
      {"0", "00 00 00 00 00 00", 0, "80 C0 "},
      {"0.00", "00 00 00 00 00 00", 2, "82 C0 00"},
      {"1234567890", "49 12 34 56 78 90", 0, "80 8A 1234567890"},
      // 12 significant digits: the last two come back as 0, scale kept.
      {"123456789012", "4B 12 34 56 78 90", 0, "80 8C 123456789000"},
      {"1234567.89012", "46 12 34 56 78 90", 5, "85 87 123456789000"},
      {"0.000000000012345678912", "35 12 34 56 78 91", 21, "95 80 000000000012345678910"},
      {"100000000000000000000", "54 10 00 00 00 00", 0, "80 95 100000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    reset_value_stack();
    push_internal(c.number);
    // pack_number reads its input from vstack.operand_a and returns the decimal count that
    // unpack_number needs.
    vstack.operand_a = pop_value();
    uint8_t packed[packed_size];
    EXPECT_EQ(pack_number(packed), c.dec);
    EXPECT_EQ(hex(packed, packed_size), c.packed);
    EXPECT_TRUE(packed_is_valid(packed, c.dec));
    reset_value_stack();
    // The decimal count from packing restores the scale, including trailing zeros such as those in
    // "0.00".
    unpack_number(packed, c.dec);
    int pos = pop_value();
    EXPECT_EQ(type_byte(pos), 0xCE);
    EXPECT_EQ(internal_form(pos), c.back);
  }
}

// Leading blanks are skipped, and an all-blank field packs as zero with no decimals.
TEST_F(Packed, TextFormNumbers) {
  // A numeric field's text packs like the number it holds.
  struct Case {
    const char* text;
    const char* packed;
    int dec;
  } cases[] = {{"  12.50", "41 12 50 00 00 00", 2},
               {" -0.5", "BF 50 00 00 00 00", 1},
               {"     ", "00 00 00 00 00 00", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_value_stack();
    push_byte(0x4E);
    push_text(c.text);
    vstack.operand_a = pop_value();
    uint8_t packed[packed_size];
    EXPECT_EQ(pack_number(packed), c.dec);
    EXPECT_EQ(hex(packed, packed_size), c.packed);
  }
}

TEST_F(Packed, WidestNumbers) {
  std::string big(63, '9');
  push_internal(big);
  vstack.operand_a = pop_value();
  uint8_t packed[packed_size];
  pack_number(packed);
  // 63 integer digits give 0x40 + 62 = 0x7E, and only the first ten digits survive.
  EXPECT_EQ(hex(packed, packed_size), "7E 99 99 99 99 99");
  reset_value_stack();
  unpack_number(packed, 0);
  // 0xBF is 0x80 | 63, so the scale comes back as 63 integer digits.
  EXPECT_EQ(internal_form(pop_value()), "80 BF 9999999999" + std::string(53, '0'));
  std::string tiny = "0." + std::string(62, '0') + "1";
  reset_value_stack();
  push_internal(tiny);
  vstack.operand_a = pop_value();
  // The first significant digit sits 63 places after the point: 0x40 - 63 = 0x01, with 63 decimals
  // returned.
  EXPECT_EQ(pack_number(packed), 63);
  EXPECT_EQ(hex(packed, packed_size), "01 10 00 00 00 00");
}

TEST_F(Packed, DamagedFormsKeepTheInternalInvariants) {
  struct Case {
    uint8_t in[6];
    int dec;
    bool valid;
    const char* back;
  } cases[] = {
      {{0x42, 0x01, 0x23, 0x00, 0x00, 0x00}, 0, true, "80 82 12"},  // m1 = 0: no leading zero kept
      {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00}, 1, true, "81 C0 0"},   // "negative zero" is plain zero
      {{0x3C, 0x10, 0x00, 0x00, 0x00, 0x00},
       2,
       true,
       "82 C0 00"},  // 0.0001 kept to 2 decimals is zero
      {{0x41, 0xA5, 0x00, 0x00, 0x00, 0x00}, 0, false, "80 81 5"},  // a half above 9 reads as 0
      {{0x41, 0x50, 0x00, 0x00, 0x00, 0x00}, 64, false, nullptr},   // too many decimals
      {{0x7F, 0x10, 0x00, 0x00, 0x00, 0x00}, 0, false, nullptr},    // 64 integer digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.in, 6));
    // Validity is checked separately from unpacking; an invalid form may still unpack, as in the
    // nibble case, while others raise error 22.
    EXPECT_EQ(packed_is_valid(c.in, c.dec), c.valid);
    reset_value_stack();
    if (!c.back) {
      try {
        unpack_number(c.in, c.dec);
        FAIL();
      } catch (const NumberedError& e) {
        EXPECT_EQ(e.number, 22);
      }
      continue;
    }
    unpack_number(c.in, c.dec);
    EXPECT_EQ(internal_form(pop_value()), c.back);
  }
}

}  // namespace
