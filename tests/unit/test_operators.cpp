// The operator and function instructions: opcode 16's groups, opcode 17's
// functions, substring, STR(), the literals and the record functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "platform/files.h"
#include "startup/start.h"
#include "test_decimal_support.h"
#include "values/decimal.h"

using namespace testing_values;

namespace {

using Push = std::function<void()>;

// Builds a Push that pushes a number parsed from decimal text. Only the pointer is captured, so it
// must outlive the case table; every call here passes a string literal.
Push num(const char* n) {
  return [n] { push_number(n); };
}
// Captures the text by value, so each closure keeps its own copy, and texts built at run time,
// such as ones with high bytes, stay valid.
Push str(std::string s) {
  return [s] { push_string(s); };
}
// Pushes text as a field's number text. The cases below expect it to be read as a number wherever
// a number is required, with leading blanks allowed.
Push field(const char* t) {
  return [t] { push_field_text(t); };
}
// Assembles a logical value from its raw parts: the 'L' tag, the letter, then end_value. Any
// letter can be pushed this way, which lets cases check that 'y' reads as true and '?' as false.
Push logical(char c) {
  return [c] {
    push_byte('L');
    push_byte(static_cast<uint8_t>(c));
    end_value();
  };
}
Push undefined() {
  return [] { push_undefined(); };
}
Push invalid() {
  return [] { push_invalid(); };
}

// Adds nothing to ValuesTest and only gives these tests their own fixture name.
class OperatorTest : public ValuesTest {};

// The left value is pushed first, so it ends up below the right one. expected is the text that
// pop_result gives for the single result.
struct BinaryCase {
  Push left;
  // Read from the cases as group * 8 + variant: 8 is group 1, 16 group 2, 27 group 3 variant 3,
  // and 33 group 4 variant 1. Bit 64 is the macro flag, so 97 is 33 with that flag set.
  uint16_t operand;
  Push right;
  std::string expected;
};

// In the joining cases, 32 moves the left side's trailing blanks to the end ("AB  " and "CD" give
// "ABCD  "), while 33 keeps them in place ("AB  CD").
TEST_F(OperatorTest, BinaryOperatorGroups) {
  const std::vector<BinaryCase> cases = {
      // Logical: variant 0 .OR., any other .AND.; "Y" and "y" count as true.
      {logical('T'), 0, logical('F'), "L:T"},
      {logical('F'), 0, logical('F'), "L:F"},
      {logical('T'), 1, logical('F'), "L:F"},
      {logical('y'), 1, logical('T'), "L:T"},
      {logical('T'), 5, logical('t'), "L:T"},
      {logical('?'), 0, logical('N'), "L:F"},
      // Position @.
      {str("B"), 8, str("ABCB"), "2"},
      {str(""), 8, str("ABC"), "0"},
      {str("X"), 8, str("ABC"), "0"},
      {str("BC"), 8, str("ABC"), "2"},
      {str("ABCD"), 8, str("ABC"), "0"},
      // Contained $.
      {str(""), 16, str("ABC"), "L:T"},
      {str(""), 16, str(""), "L:F"},
      {str("ABC"), 16, str(""), "L:F"},
      {str("BC"), 16, str("ABCD"), "L:T"},
      {str("bc"), 16, str("ABCD"), "L:F"},
      // Joining.
      {str("AB  "), 32, str("CD"), "C:'ABCD  '"},
      {str("AB  "), 33, str("CD"), "C:'AB  CD'"},
      {str("   "), 32, str("X"), "C:'X   '"},
      {str(""), 33, str(""), "C:''"},
      {str("A"), 33, str(""), "C:'A'"},
      {str(""), 32, str(" Y "), "C:' Y '"},
      {str("A B"), 32, str(""), "C:'A B'"},
      {str("AB"), 97, str("CD"), "C:'ABCD'"},  // macro bit: nothing to substitute
      {str("A"), 34, str("B"), "X"},
      {str("A"), 35, str("B"), "X"},
      // Types must match and suit the group; X and U never pass.
      {num("1"), 27, str("1"), "X"},
      {invalid(), 27, invalid(), "X"},
      {undefined(), 27, undefined(), "X"},
      {undefined(), 33, num("1"), "X"},
      {num("1"), 0, num("1"), "X"},
      {logical('T'), 27, logical('T'), "X"},
      {logical('T'), 33, logical('T'), "X"},
      {num("1"), 8, num("1"), "X"},
      {num("1"), 16, num("1"), "X"},
      // A field's text counts as a number.
      {field("  12"), 27, num("12.0"), "L:T"},
      {field(" 3"), 34, field("-2"), "-6"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const BinaryCase& c = cases[i];
    // Clears the stack between cases so a value left behind by an earlier case cannot be read as
    // an operand.
    reset_value_stack();
    c.left();
    c.right();
    run_op(op_binary, c.operand);
    // Several cases share an operand, so the case index is printed to tell them apart.
    EXPECT_EQ(pop_result(), c.expected) << "case " << i << " operand " << c.operand;
  }
}

// Checks that a join pops exactly its two operands and pushes one result, so the 42 below them is
// the next value popped.
TEST_F(OperatorTest, JoinLeavesValuesBelowIntact) {
  push_number("42");
  push_string("AB  ");
  push_string("CD");
  run_op(op_binary, 32);
  EXPECT_EQ(describe(pop_value()), "C:'ABCD  '");
  EXPECT_EQ(pop_result(), "42");
}

// Every case has two numbers on the stack, so each handler has operands in place before it rejects
// the operand with error 25.
TEST_F(OperatorTest, InstructionsNoCompilerProducesAreError25) {
  struct Case {
    // A function pointer lets op_binary and op_function cases run through the same loop.
    void (*handler)();
    uint16_t operand;
  } cases[] = {
      {op_binary, 5 << 3},  // group 5
      {op_binary, 7 << 3},  // group 7
      {op_binary, 24 + 6},  // relation 6
      {op_binary, 32 + 4},  // arithmetic variant 4
      {op_function, 12},   {op_function, 255},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_number("1");
    push_number("2");
    EXPECT_EQ(error_of([&] { run_op(c.handler, c.operand); }), 25) << c.operand;
  }
}

struct UnaryCase {
  Push arg;
  // The opcode 17 function number, which the loop passes to op_function as its operand.
  uint16_t function;
  std::string expected;
};

// Worked CHR() case: 321 mod 256 is 65, giving 'A'. For -66.9 the sign and decimals are dropped,
// leaving 66, which gives 'B'. Both 0 and 256 land on 0, which gives 0xFF.
TEST_F(OperatorTest, UnaryFunctions) {
  const std::vector<UnaryCase> cases = {
      // .NOT.
      {logical('T'), 0, "L:F"},
      {logical('n'), 0, "L:T"},
      // Unary minus: zero stays positive, a field's text is read first.
      {num("5"), 1, "-5"},
      {num("-0.5"), 1, "0.5"},
      {num("0"), 1, "0"},
      {num("0.00"), 1, "0.00"},
      {field("  0.00"), 1, "0.00"},
      {field(" 12.5"), 1, "-12.5"},
      {field("  -3"), 1, "3"},
      // ! changes a to z only.
      {str("abc xyz 1\xe4"), 2, "C:'ABC XYZ 1\xe4'"},
      // TYPE()
      {str("x"), 3, "C:'C'"},
      {logical('T'), 3, "C:'L'"},
      {num("1"), 3, "C:'N'"},
      {field(" 1"), 3, "C:'N'"},
      {undefined(), 3, "C:'U'"},
      {invalid(), 3, "X"},
      // INT() truncates toward zero and drops the decimals.
      {num("-3.7"), 4, "-3"},
      {num("-0.5"), 4, "0"},
      {num("12.345"), 4, "12"},
      {num("0.99"), 4, "0"},
      {field("  -7.9"), 4, "-7"},
      // VAL() keeps the text's decimals.
      {str("  -12.50"), 5, "-12.50"},
      {str("ABC"), 5, "0"},
      {str("+7.0X"), 5, "7.0"},
      // LEN()
      {str("ABC"), 6, "3"},
      {str(""), 6, "0"},
      // CHR(): code mod 256; 0 stands as 0xFF.
      {num("65"), 7, "C:'A'"},
      {num("321"), 7, "C:'A'"},
      {num("0"), 7, "C:'\xff'"},
      {num("256"), 7, "C:'\xff'"},
      {num("-66.9"), 7, "C:'B'"},
      // TRIM(): an empty or all-blank text leaves one blank.
      {str("AB  "), 9, "C:'AB'"},
      {str(" A B "), 9, "C:' A B'"},
      {str("   "), 9, "C:' '"},
      {str(""), 9, "C:' '"},
      // RANK(): 0xFF counts as 0, empty gives 0.
      {str("ABC"), 10, "65"},
      {str("\xff"), 10, "0"},
      {str(""), 10, "0"},
      {str("\xe9"), 10, "233"},
      // TEST()
      {undefined(), 11, "0"},
      {invalid(), 11, "0"},
      {num("5"), 11, "-6"},
      {field(" 5"), 11, "-6"},
      {str("ABC"), 11, "3"},
      {logical('T'), 11, "1"},
      // Wrong argument types give X.
      {num("1"), 0, "X"},
      {str("1"), 1, "X"},
      {num("1"), 2, "X"},
      {str("1"), 4, "X"},
      {num("1"), 5, "X"},
      {logical('T'), 6, "X"},
      {str("A"), 7, "X"},
      {num("1"), 9, "X"},
      {undefined(), 10, "X"},
      {invalid(), 1, "X"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const UnaryCase& c = cases[i];
    // Only one argument is pushed, so the function's result is the only value that pop_result can
    // see.
    reset_value_stack();
    c.arg();
    run_op(op_function, c.function);
    EXPECT_EQ(pop_result(), c.expected) << "case " << i << " function " << c.function;
  }
}

// CHR(0) yields the 0xFF byte and RANK() reads 0xFF as 0, so a code of 0 survives the round trip.
TEST_F(OperatorTest, RankOfChrZeroIsZero) {
  push_number("0");
  run_op(op_function, 7);
  run_op(op_function, 10);
  EXPECT_EQ(pop_result(), "0");
}

TEST_F(OperatorTest, FileFindsNamesOnTheDrive) {
  // Adding the process id to the directory name keeps test runs that run side by side from sharing
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("operators-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "DATA.DBF") << "x";
  std::ofstream(dir / "notes.txt") << "x";
  platform::map_drive('Q', dir.string());
  char saved_drive = platform::current_drive();
  // Making Q the current drive lets bare names such as "DATA" resolve inside the temporary
  // directory.
  platform::set_current_drive('Q');
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"DATA", "L:T"},      {"  data  ", "L:T"}, {"DA?A", "L:T"},
      {"NOTES.TXT", "L:T"}, {"NOTES", "L:F"},    {"NOPE", "L:F"},
      {"*", "L:F"},         {"D*.DBF", "L:F"},   {"Q:DATA.DBF", "L:T"},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    push_string(c.name);
    run_op(op_function, 8);
    EXPECT_EQ(pop_result(), c.expected) << c.name;
  }
  reset_value_stack();
  push_number("1");
  run_op(op_function, 8);
  EXPECT_EQ(pop_result(), "X");
  reset_value_stack();
  push_string("   ");
  // A name made only of blanks is expected to raise error 16 rather than return a logical.
  EXPECT_EQ(error_of([] { run_op(op_function, 8); }), 16);  // empty name
  // Restores the earlier current drive so that tests run later still resolve names where they did
  // before.
  platform::set_current_drive(saved_drive);
  std::filesystem::remove_all(dir);
}

// Each case pushes three values: text, then start, then length. Worked case: "ABCDE" from 4 for
// 500 is cut at the end of the text to "DE". A start past the end gives blanks, and a length of 0
// gives a logical that is true only when the start lies inside the text.
TEST_F(OperatorTest, Substring) {
  struct Case {
    Push text;
    Push start;
    Push length;
    std::string expected;
  } cases[] = {
      {str("ABCDE"), num("2"), num("3"), "C:'BCD'"}, {str("ABCDE"), num("4"), num("500"), "C:'DE'"},
      {str("ABC"), num("5"), num("2"), "C:'  '"},    {str("ABC"), num("5"), num("500"), "C:' '"},
      {str("ABC"), num("0"), num("2"), "C:'  '"},    {str("ABC"), num("2"), num("0"), "L:T"},
      {str("ABC"), num("4"), num("0"), "L:F"},       {str("ABC"), num("0"), num("0"), "L:F"},
      {str("ABC"), num("3"), num("1"), "C:'C'"},     {str("ABC"), num("1.9"), num("2.9"), "C:'AB'"},
      {str("ABC"), num("-2"), num("1"), "C:'B'"},  // magnitudes
      {str("ABC"), field(" 2"), num("9"), "C:'BC'"}, {str("ABC"), str("2"), num("1"), "X"},
      {str("ABC"), num("2"), logical('T'), "X"},     {num("123"), num("1"), num("1"), "X"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    reset_value_stack();
    cases[i].text();
    cases[i].start();
    cases[i].length();
    run_op(op_substring, 0);
    EXPECT_EQ(pop_result(), cases[i].expected) << "case " << i;
  }
}

// Each case pushes the number, then the width, then the decimals. A number too wide for the field
// gives stars, for example 123 in width 2 gives "**". A width of 300 is expected to yield only 259
// stars.
TEST_F(OperatorTest, Str) {
  struct Case {
    Push number;
    Push width;
    Push dec;
    std::string expected;
  } cases[] = {
      {num("3.14159"), num("6"), num("2"), "C:'  3.14'"},
      {num("5"), num("3"), num("3"), "C:'   '"},
      {num("5"), num("0"), num("0"), "L:F"},
      {num("123"), num("2"), num("0"), "C:'**'"},
      {num("-2.5"), num("4"), num("0"), "C:'  -2'"},
      {field("  12.50"), num("7"), num("3"), "C:' 12.500'"},
      {num("1"), num("300"), num("0"), "C:'" + std::string(259, '*') + "'"},
      {str("5"), num("3"), num("0"), "X"},
      {num("5"), str("3"), num("0"), "X"},
      {num("5"), num("3"), undefined(), "X"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    reset_value_stack();
    cases[i].number();
    cases[i].width();
    cases[i].dec();
    run_op(op_str, 0);
    EXPECT_EQ(pop_result(), cases[i].expected) << "case " << i;
  }
}

TEST_F(OperatorTest, Literals) {
  struct Case {
    void (*handler)();
    uint16_t operand;
    std::string expected;
  } cases[] = {
      {op_short_literal, 0, "C:''"},
      {op_short_literal, 'A', "C:'A'"},
      {op_short_literal, 0x4142, "C:'AB'"},
      // A high byte with a low byte of 0 is the one character: a 0x00 would
      // end the value early and leave a stray terminator on the stack.
      {op_short_literal, 0x4100, "C:'A'"},
      {op_short_literal, 0x80, "L:F"},
      {op_short_literal, 0x180, "L:T"},
      {op_short_literal, 0x1C0, "L:T"},
      {op_integer_literal, 0, "0"},
      {op_integer_literal, 7, "7"},
      {op_integer_literal, 65535, "65535"},
  };
  for (const auto& c : cases) {
    reset_value_stack();
    run_op(c.handler, c.operand);
    EXPECT_EQ(pop_result(), c.expected) << c.operand;
  }
}

}  // namespace
