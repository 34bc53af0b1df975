// Index keys: compiling key expressions, building the key of a record, and
// the 6-byte numeric key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "database/index_keys.h"
#include "values/stack.h"

namespace {

// A header with fields NAME C10, CITY C8, AMOUNT N8.2, OK L1, CODE: C3, X C1.
DbfHeader test_header() {
  FieldDescriptor f[6] = {};
  auto set = [](FieldDescriptor& d, const char* name, char type, int len, int dec) {
    std::strcpy(d.name, name);
    d.type = static_cast<uint8_t>(type);
    d.length = static_cast<uint8_t>(len);
    d.decimals = static_cast<uint8_t>(dec);
  };
  set(f[0], "NAME", 'C', 10, 0);
  set(f[1], "CITY", 'C', 8, 0);
  set(f[2], "AMOUNT", 'N', 8, 2);
  set(f[3], "OK", 'L', 1, 0);
  set(f[4], "CODE:", 'C', 3, 0);
  set(f[5], "X", 'C', 1, 0);
  DbfHeader h;
  build_header(h, f, 6);
  return h;
}

// Record: flag, NAME, CITY, AMOUNT, OK, CODE:.
const char record[] = " smith     Boston     12.50Tab1z";

std::string key_of(const char* expression, KeyList& keys) {
  DbfHeader h = test_header();
  char text[255];
  std::strcpy(text, expression);
  compile_key(h, text, keys);
  uint8_t out[256];
  reset_value_stack();
  build_key(h, keys, reinterpret_cast<const uint8_t*>(record), out);
  return std::string(reinterpret_cast<char*>(out), keys.length);
}

int error_of_compile(const char* expression, std::string* message = nullptr) {
  DbfHeader h = test_header();
  char text[255];
  if (std::strlen(expression) >= sizeof text) {
    ADD_FAILURE() << "expression longer than the work buffer";
    return -1;
  }
  std::strcpy(text, expression);
  KeyList keys;
  try {
    compile_key(h, text, keys);
  } catch (const NumberedError& e) {
    if (message) *message = e.text;
    return e.number;
  }
  return 0;
}

std::vector<uint8_t> numeric(const char* text) {
  uint8_t out[6];
  numeric_key(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)), out);
  return std::vector<uint8_t>(out, out + 6);
}

}  // namespace

// Every item kind, alone and joined, with the key text it builds.
TEST(IndexKeys, ItemKindsBuildTheirText) {
  struct Case {
    const char* expression;
    const char* key;
    uint8_t first_kind;
  } cases[] = {
      {"name", "smith     ", 0},
      {"NAME+CITY", "smith     Boston  ", 0},
      {"!(name)", "SMITH     ", 1},
      {"$(city,2,3)", "ost", 2},
      {"$(city,6,5)", "n  ", 2},  // cut at the end of the field
      {"!($(city,1,3))", "BOS", 3},
      {"str(amount,6,1)", "  12.5", 0x81},
      {"STR(AMOUNT,5)", "   12", 0x80},
      {"city + amount", "Boston     12.50", 0},  // a later numeric item gives its bytes
      {" code: + name ", "ab1smith     ", 0},
  };
  for (const Case& c : cases) {
    KeyList keys;
    EXPECT_EQ(key_of(c.expression, keys), c.key) << c.expression;
    EXPECT_EQ(keys.items[0].kind, c.first_kind) << c.expression;
    EXPECT_EQ(keys.numeric_width, 0) << c.expression;
  }
  // The working copy is cleaned: blanks removed, upper case.
  DbfHeader h = test_header();
  char text[255] = "  !(name) + city ";
  KeyList keys;
  compile_key(h, text, keys);
  EXPECT_STREQ(text, "!(NAME)+CITY");
  EXPECT_EQ(keys.items[2].kind, field_list_end);
  EXPECT_EQ(keys.items[1].offset, 11);
}

TEST(IndexKeys, NumericFirstItemMakesNumericKey) {
  KeyList keys;
  std::string k = key_of("amount", keys);
  EXPECT_EQ(keys.length, 6);
  EXPECT_EQ(keys.numeric_width, 8);
  EXPECT_EQ(keys.items[0].kind, 'N');
  EXPECT_EQ(std::vector<uint8_t>(k.begin(), k.end()), numeric("12.5"));
  key_of("amount)", keys);  // a closing parenthesis is skipped
  EXPECT_EQ(keys.numeric_width, 8);
}

// Every case of error 59, with the cleaned expression as its text.
TEST(IndexKeys, IllegalKeys) {
  const char* bad[] = {
      "nosuch",              // unknown field
      "ok",                  // logical field
      "name+ok",             // logical later
      "amount+name",         // text after a numeric first item
      "$(amount,1,2)",       // substring of a number
      "!(amount)",           // upper case of a number
      "str(name,5,0)",       // STR of a character field
      "abcdefghijk",         // eleven name characters
      "",                    // no item
      "name-city",           // an operator that is not +
      "str(amount,5,2",      // no closing parenthesis
      "str(amount,x,2)",     // not a number
      "str(amount,5,5)",     // no room for the integer digits
      "$(city,0,3)",         // start before the field
      "$(city,2)",           // missing length
      "$(city,9,3)",         // starts past the field: no bytes at all
      "STR(!(AMOUNT),5,0)",  // !( only first
      "!(STR(AMOUNT,5,0))",  // STR( only alone
      "str(amount,999,0)",   // longer than a key may be
  };
  for (const char* e : bad) {
    EXPECT_EQ(error_of_compile(e), 59) << e;
  }
  std::string text;
  EXPECT_EQ(error_of_compile(" nosuch + name", &text), 59);
  EXPECT_EQ(text, "NOSUCH+NAME");
  // 25 ten-character fields make 250 bytes, the longest key; 26 do not fit.
  std::string longest, too_long;
  for (int i = 0; i < 25; ++i) longest += i ? "+NAME" : "NAME";
  too_long = longest + "+CODE:";
  EXPECT_EQ(error_of_compile(longest.c_str()), 0);
  EXPECT_EQ(error_of_compile(too_long.c_str()), 59);
  // More items than the key item list holds.
  std::string most, many;
  for (int i = 0; i < 78; ++i) most += i ? "+X" : "X";
  many = most + "+X";
  EXPECT_EQ(error_of_compile(most.c_str()), 0);
  EXPECT_EQ(error_of_compile(many.c_str()), 59);
}

TEST(IndexKeys, NumericKeyForm) {
  struct Case {
    const char* text;
    std::vector<uint8_t> key;
  } cases[] = {
      {"12.5", {0x41, 0x12, 0x50, 0, 0, 0}},
      {"  12.50", {0x41, 0x12, 0x50, 0, 0, 0}},
      {"12", {0x41, 0x12, 0, 0, 0, 0}},
      {"12.00", {0x41, 0x12, 0, 0, 0, 0}},
      {"+12.0", {0x41, 0x12, 0, 0, 0, 0}},
      {"123.45", {0x42, 0x12, 0x34, 0x50, 0, 0}},
      {"0.05", {0x3E, 0x50, 0, 0, 0, 0}},
      {"-5", {0xC0, 0x50, 0, 0, 0, 0}},
      {"-10", {0xC1, 0x10, 0, 0, 0, 0}},
      {"120", {0x42, 0x12, 0, 0, 0, 0}},
      {"12345678901234", {0x4D, 0x12, 0x34, 0x56, 0x78, 0x90}},
      {"0", {0, 0, 0, 0, 0, 0}},
      {"-0.00", {0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0}},
      {"1 2", {0, 0, 0, 0, 0, 0}},
      {"1.2.3", {0, 0, 0, 0, 0, 0}},
      {"****", {0, 0, 0, 0, 0, 0}},
      {"12 ", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(numeric(c.text), c.key) << "'" << c.text << "'";

  // Powers of ten from -63 to 63 fit; 64 and -64 are error 69.
  std::string big(64, '9'), small = "0." + std::string(62, '0') + "1";
  EXPECT_EQ(numeric(big.c_str())[0], 64 + 63);
  EXPECT_EQ(numeric(small.c_str())[0], 64 - 63);
  for (std::string t : {big + "9", "0." + std::string(63, '0') + "1"}) {
    try {
      numeric(t.c_str());
      ADD_FAILURE() << t;
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, 69);
      EXPECT_EQ(e.text, t);
    }
  }
}
