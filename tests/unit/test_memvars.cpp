// The variable table and its block pool: names, capacity, errors, release
// and lookup.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "memvars/variables.h"
#include "values/stack.h"

namespace {

class Memvars : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_value_stack();
    clear_variables();
  }
};

// Stores a character value under name; returns the error number, 0 if none.
int store_text(const std::string& name, const std::string& text) {
  push_character(text.c_str());
  int pos = pop_value();
  char buf[300];
  std::snprintf(buf, sizeof buf, "%s", name.c_str());
  try {
    store_variable(pos, buf);
  } catch (const NumberedError& e) {
    return e.number;
  }
  return 0;
}

int used_blocks() {
  int n = 0;
  for (const PoolBlock& b : variables.blocks)
    if (b.next != free_block) ++n;
  return n;
}

// The value of a variable as type letter and text ("C:ABC", "U:").
std::string fetch(const std::string& name) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", name.c_str());
  push_variable(buf);
  int pos = pop_value();
  return std::string(1, type_of(pos)) + ":" + value_text(pos);
}

std::string names_in_use() {
  std::string out;
  for (int i = 0; i < variable_slots; ++i)
    if (entry_in_use(i)) out += std::string(out.empty() ? "" : " ") + variables.entries[i].name;
  return out;
}

TEST_F(Memvars, NameRules) {
  struct Case {
    const char* name;
    int error;
    const char* stored;  // name the value is found under
  } cases[] = {
      {"ABCDEFGHIJKL", 0, "ABCDEFGHIJ"},  // cut to 10
      {"abc", 0, "ABC"},                  // upper-cased
      {"A:B", 0, "A:B"},
      {"X1", 0, "X1"},
      {"TT", 0, "TT"},
      {"1AB", 12, nullptr},
      {"A-B", 12, nullptr},
      {"A B", 12, nullptr},
      {"", 12, nullptr},
      {"T", 24, nullptr},
      {"y", 24, nullptr},
      {"N", 24, nullptr},
      {"f", 24, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_variables();
    EXPECT_EQ(store_text(c.name, "V"), c.error);
    if (c.stored) {
      EXPECT_EQ(fetch(c.stored), "C:V");
      EXPECT_EQ(names_in_use(), c.stored);
    } else {
      EXPECT_EQ(names_in_use(), "");
    }
  }
  // A longer reference is cut the same way and finds the variable.
  clear_variables();
  store_text("LONGNAME123", "L");
  EXPECT_EQ(fetch("LONGNAME12XYZ"), "C:L");
}

TEST_F(Memvars, InvalidNameTextAndUndefinedValues) {
  push_character("V");
  int pos = pop_value();
  char name[] = "9lives";
  try {
    store_variable(pos, name);
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 12);
    EXPECT_EQ(e.text, "9LIVES");
  }
  for (const char* value : {"U", "X"}) {
    push_text(value);
    pos = pop_value();
    char n[] = "OK";
    try {
      store_variable(pos, n);
      FAIL();
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, 10);
    }
  }
  EXPECT_EQ(names_in_use(), "");
  EXPECT_EQ(fetch("NOSUCH"), "U:");
}

TEST_F(Memvars, BlocksPerValue) {
  // n bytes before the terminator take n / 7 + 1 blocks.
  struct Case {
    int chars;
    int blocks;
  } cases[] = {{0, 1}, {5, 1}, {6, 2}, {12, 2}, {13, 3}, {253, 37}, {254, 37}, {300, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    clear_variables();
    std::string text(c.chars, 'a');
    ASSERT_EQ(store_text("S", text), 0);
    EXPECT_EQ(used_blocks(), c.blocks);
    std::string expect = "C:" + text.substr(0, 254);
    EXPECT_EQ(fetch("S"), expect);
  }
}

TEST_F(Memvars, TableFullAndSlotReuse) {
  for (int i = 0; i < variable_slots; ++i) ASSERT_EQ(store_text("V" + std::to_string(i), "x"), 0);
  // Replacing an existing name needs no new entry.
  EXPECT_EQ(store_text("V5", "y"), 0);
  push_character("x");
  int pos = pop_value();
  char name[] = "EXTRA";
  try {
    store_variable(pos, name);
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 3);
    EXPECT_EQ(e.text, "EXTRA");
  }
  // After a release the new name takes the released (lowest free) slot.
  push_character("V7");
  interp.operand = 1;
  opcode_handlers[opcode_RELEASE]();
  ASSERT_EQ(store_text("EXTRA", "z"), 0);
  EXPECT_STREQ(variables.entries[7].name, "EXTRA");
  EXPECT_EQ(fetch("EXTRA"), "C:z");
  EXPECT_EQ(fetch("V5"), "C:y");
}

TEST_F(Memvars, PoolExhaustionAndReuse) {
  std::string long_text(254, 'q');  // 37 blocks each
  for (int i = 0; i < 11; ++i) ASSERT_EQ(store_text("L" + std::to_string(i), long_text), 0);
  EXPECT_EQ(used_blocks(), 407);
  EXPECT_EQ(store_text("MORE", long_text), 2);
  EXPECT_EQ(used_blocks(), 407);  // nothing half-written
  EXPECT_EQ(fetch("MORE"), "U:");
  // Eighteen free blocks still take 124 characters (125 bytes: 18 blocks).
  EXPECT_EQ(store_text("FITS", std::string(125, 'f')), 2);
  EXPECT_EQ(store_text("FITS", std::string(124, 'f')), 0);
  EXPECT_EQ(used_blocks(), 425);
  EXPECT_EQ(store_text("NONE", ""), 2);
  // Replacing a long value by a short one frees blocks for others.
  ASSERT_EQ(store_text("L0", "short"), 0);
  EXPECT_EQ(used_blocks(), 425 - 36);
  EXPECT_EQ(store_text("MORE", std::string(200, 'm')), 0);
  EXPECT_EQ(fetch("MORE"), "C:" + std::string(200, 'm'));
  EXPECT_EQ(fetch("L1"), "C:" + long_text);
  // Error 2 while replacing: the old value is gone.
  EXPECT_EQ(store_text("L0", long_text), 2);
  EXPECT_EQ(fetch("L0"), "U:");
  EXPECT_EQ(store_text("L2", long_text), 0);  // its own blocks come back first
}

TEST_F(Memvars, ChainsSurviveInterleavedReleases) {
  // Values interleaved in the pool keep their own bytes after releases and
  // new stores fill the holes.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(store_text("V" + std::to_string(i), std::string(i * 7 + round, 'a' + i)), 0);
    for (int i = 0; i < 20; i += 3) {
      push_character(("V" + std::to_string(i)).c_str());
      interp.operand = 1;
      opcode_handlers[opcode_RELEASE]();
    }
  }
  for (int i = 0; i < 20; ++i) {
    std::string expect = i % 3 == 0 ? "U:" : "C:" + std::string(i * 7 + 2, 'a' + i);
    EXPECT_EQ(fetch("V" + std::to_string(i)), expect) << i;
  }
  int expected_blocks = 0;
  for (int i = 0; i < 20; ++i)
    if (i % 3) expected_blocks += (1 + i * 7 + 2) / 7 + 1;
  EXPECT_EQ(used_blocks(), expected_blocks);
}

TEST_F(Memvars, Skeletons) {
  const char* names[] = {"A", "AB", "ABC", "ABCD", "B", "XA", "ABCDEFGHIJ"};
  struct Case {
    const char* skeleton;
    const char* like;  // names matched, in slot order
  } cases[] = {
      {"A??", "A AB ABC"},
      {"A*", "A AB ABC ABCD ABCDEFGHIJ"},
      {"*", "A AB ABC ABCD B XA ABCDEFGHIJ"},
      {"AB", "AB"},
      {"?", "A B"},
      {"?A", "XA"},
      {"A*B", "A AB ABC ABCD ABCDEFGHIJ"},  // after "*" nothing counts
      {"ABCDEFGHI?", "ABCDEFGHIJ"},
      {"Z*", ""},
  };
  for (const Case& c : cases) {
    for (int kind : {1, 2}) {
      SCOPED_TRACE(std::string(c.skeleton) + (kind == 1 ? " LIKE" : " EXCEPT"));
      clear_variables();
      std::string all;
      for (const char* n : names) {
        store_text(n, "v");
      }
      // Expected survivors of RELEASE ALL LIKE / EXCEPT: the complement.
      std::string like = c.like, keep;
      for (const char* n : names) {
        bool matched = (" " + like + " ").find(std::string(" ") + n + " ") != std::string::npos;
        if (matched != (kind == 1)) keep += std::string(keep.empty() ? "" : " ") + n;
      }
      std::string lower = c.skeleton;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
      push_character(lower.c_str());  // upper-cased by the command
      interp.operand = static_cast<uint16_t>(kind);
      opcode_handlers[opcode_RELALL]();
      EXPECT_EQ(names_in_use(), keep);
    }
  }
  // RELEASE ALL takes everything; an empty skeleton is error 18.
  store_text("Q", "1");
  interp.operand = 0;
  opcode_handlers[opcode_RELALL]();
  EXPECT_EQ(names_in_use(), "");
  store_text("Q", "1");
  push_character("  ");
  interp.operand = 1;
  try {
    opcode_handlers[opcode_RELALL]();
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 18);
  }
  EXPECT_EQ(names_in_use(), "Q");
}

TEST_F(Memvars, StoreToSeveralNamesAndRelease) {
  // STORE 'v' TO a, b: names pushed first, the value last.
  push_character("b");
  push_character(" a ");
  push_character("VALUE");
  interp.operand = 2;
  opcode_handlers[opcode_STORE]();
  EXPECT_EQ(names_in_use(), "A B");
  EXPECT_EQ(fetch("A"), "C:VALUE");
  EXPECT_EQ(fetch("B"), "C:VALUE");
  // RELEASE of an unknown name does nothing; known names go.
  push_character("nosuch");
  push_character("a");
  interp.operand = 2;
  opcode_handlers[opcode_RELEASE]();
  EXPECT_EQ(names_in_use(), "B");
  // A name that is not a character string is error 23.
  push_integer(5);
  push_character("V");
  interp.operand = 1;
  try {
    opcode_handlers[opcode_STORE]();
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 23);
  }
}

TEST_F(Memvars, ReplaceChangesType) {
  ASSERT_EQ(store_text("V", "text"), 0);
  push_logical(true);
  int pos = pop_value();
  char name[] = "v";
  store_variable(pos, name);
  EXPECT_EQ(fetch("V"), "L:T");
  EXPECT_EQ(used_blocks(), 1);
  push_integer(1234);
  pos = pop_value();
  char name2[] = "V";
  store_variable(pos, name2);
  push_variable(name2);
  pos = pop_value();
  EXPECT_EQ(type_byte(pos), 0xCE);
  EXPECT_EQ(std::string(value_text(pos)),
            "\x80\x84"
            "1234");
}

TEST_F(Memvars, PrefixLookups) {
  // Without a database in use every prefix reaches the variables; an
  // unknown name or prefix gives U. (The field side of the lookup order is
  // covered end to end with real data files.)
  store_text("NAME", "var");
  for (int prefix : {0, 1, 2, 3}) {
    push_character("name");
    interp.operand = static_cast<uint16_t>(prefix);
    opcode_handlers[opcode_PUSHNAME]();
    int pos = pop_value();
    EXPECT_EQ(std::string(value_text(pos)), "var") << prefix;
  }
  push_character("NAME");
  interp.operand = 4;
  opcode_handlers[opcode_PUSHNAME]();
  EXPECT_EQ(type_of(pop_value()), 'U');
  // Names reaching the lookup as text with their prefix.
  struct Case {
    const char* text;
    char type;
  } cases[] = {{"M.NAME", 'C'}, {"p.name", 'C'}, {"S.NAME", 'C'},
               {"NAME", 'C'},   {"X.NAME", 'U'}, {"M.OTHER", 'U'}};
  for (const Case& c : cases) {
    push_item_text(c.text);
    EXPECT_EQ(type_of(pop_value()), c.type) << c.text;
  }
}

}  // namespace
