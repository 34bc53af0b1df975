// The run-time expression compiler: the code it emits for source texts, the
// values that code gives, the failures, and the macro instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "commands/run_compiled.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "memvars/macro.h"
#include "memvars/variables.h"
#include "test_error_support.h"
#include "values/compiler.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

const MacroCompiler& mc = macro_compiler;

std::string chars(const uint8_t* p) {
  return reinterpret_cast<const char*>(p);
}

// The compiled code as text: #n a number constant (digits as written, "/z"
// when its zero bit is set), 'abc' a character constant, S'ab' S.T. S.F. a
// short literal, In an integer literal, Bn opcode 16, Fn opcode 17, Vn a
// name push with prefix n, On any other opcode. The end instruction is left
// out (and checked to be there).
std::string render() {
  std::string out;
  bool ended = false;
  for (int pc = 0; pc < mc.code_pos; pc += 3) {
    int op = mc.code[pc], operand = mc.code[pc + 1] | mc.code[pc + 2] << 8;
    std::string item;
    if (op == address_form_opcode(form_constant, 0)) {
      const uint8_t* image = mc.constants + operand;
      if (image[0] & 0x80) {
        item = image[0] == 0xFF ? "'" + chars(image + 1) + "'"
                                : "'" + std::string(1, static_cast<char>(image[0] & 0x7F)) +
                                      chars(image + 1) + "'";
      } else {
        int dec = image[0] & 0x3F, ints = image[1] & 0x3F;
        std::string digits = chars(image + 2);
        item = "#" + digits.substr(0, ints) + (dec ? "." + digits.substr(ints) : "") +
               (image[1] & 0x40 ? "/z" : "");
      }
    } else if (op == opcode_SHORT) {
      if (operand & 0x80)
        item = operand & 0x100 ? "S.T." : "S.F.";
      else {
        item = "S'";
        if (operand >> 8) item += static_cast<char>(operand >> 8);
        if (operand & 0xFF) item += static_cast<char>(operand & 0xFF);
        item += "'";
      }
    } else if (op == opcode_INT) {
      item = "I" + std::to_string(operand);
    } else if (op == opcode_BINOP) {
      item = "B" + std::to_string(operand);
    } else if (op == opcode_FUNC) {
      item = "F" + std::to_string(operand);
    } else if (op == opcode_PUSHNAME) {
      item = "V" + std::to_string(operand);
    } else if (op == opcode_RETURN) {
      ended = pc + 3 == mc.code_pos && operand == 0;
      continue;
    } else {
      item = "O" + std::to_string(op);
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return ended ? out : out + " <no end>";
}

// The top value as text: N its natural text, C 'text', L .T./.F., U, X.
std::string value_shown() {
  int pos = pop_value();
  vstack.operand_a = pos;
  switch (type_of(pos)) {
    case 'N': {
      char text[digit_buffer_size + 3];
      number_text(text);
      return text;
    }
    case 'C':
      return "'" + std::string(value_text(pos)) + "'";
    case 'L':
      return is_true(value_data(pos)[0]) ? ".T." : ".F.";
    default:
      return std::string(1, type_of(pos));
  }
}

class Compiler : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_value_stack();
    clear_variables();
  }
};

struct CodeCase {
  const char* text;
  const char* code;  // nullptr: the compilation fails
};

// Precedence, operators and keywords with their abbreviations.
const CodeCase operator_cases[] = {
    {"1+2*3", "#1 #2 #3 B34 B33"},
    {"(1+2)*3", "#1 #2 B33 #3 B34"},
    {"-2*3", "#2 F1 #3 B34"},
    {"-A*B", "S'A' V0 F1 S'B' V0 B34"},
    {"+5", "#5"},
    {"- -5", "#5 F1 F1"},
    {"10/4", "#10 #4 B35"},
    {"1-2-3", "#1 #2 B32 #3 B32"},
    {"'A'+'B'-'C'", "S'A' S'B' B33 S'C' B32"},
    {"A .AND. B .OR. C", "S'A' V0 S'B' V0 B1 S'C' V0 B0"},
    {"A .OR. B .AND. C", "S'A' V0 S'B' V0 S'C' V0 B1 B0"},
    {".NOT. A = B", "S'A' V0 S'B' V0 B27 F0"},
    {".not a.and.b", "S'a' V0 F0 S'b' V0 B1"},
    {"A .AND B", "S'A' V0 S'B' V0 B1"},
    {"A.Or.B", "S'A' V0 S'B' V0 B0"},
    {"A .OR B", nullptr},  // .OR. is too short to be abbreviated
    {"A .AN. B", nullptr},
    {".NOT. .NOT. A", nullptr},
    {".NOT. A .NOT. B", nullptr},
    {"A>=B", "S'A' V0 S'B' V0 B24"},
    {"A<=B", "S'A' V0 S'B' V0 B25"},
    {"A<>B", "S'A' V0 S'B' V0 B26"},
    {"A#B", "S'A' V0 S'B' V0 B26"},
    {"A=B", "S'A' V0 S'B' V0 B27"},
    {"A<B", "S'A' V0 S'B' V0 B28"},
    {"A>B", "S'A' V0 S'B' V0 B29"},
    {"A = B + 1 = C", "S'A' V0 S'B' V0 #1 B33 B27 S'C' V0 B27"},
    {"'AB' $ 'XABY'", "S'AB' 'XABY' B16"},
    {"#", "O115"},
    {"# + 1", "O115 #1 B33"},
    {"*", "O114"},
    {"* .AND. EOF", "O114 O117 B1"},
    {"2**3", nullptr},
    {"EOF", "O117"},
    {"eof()", nullptr},
    {"date()", "O119"},
    {"DATE ( )", "O119"},
    {"DATE", "'DATE' V0"},
    {"DATE(1)", nullptr},
    {"INKEY()", "O36"},
    {"INKE()", "O36"},
    {"INK()", nullptr},
    {"TIME()", "O12"},
    {"TIM()", nullptr},
    {"T", "S.T."},
    {"t", "S.T."},
    {"Y", "S.T."},
    {"F", "S.F."},
    {"n", "S.F."},
    {"T .AND. (N)", "S.T. S.F. B1"},
    {".T.", nullptr},
    {".F.", nullptr},
    {"TT", "S'TT' V0"},
};

// Every function with its argument counts.
const CodeCase function_cases[] = {
    {"!(x)", "S'x' V0 F2"},
    {"!x", nullptr},
    {"!(x, y)", nullptr},
    {"TYPE(A)", "S'A' V0 F3"},
    {"INT(A)", "S'A' V0 F4"},
    {"VAL(A)", "S'A' V0 F5"},
    {"LEN(A)", "S'A' V0 F6"},
    {"len (a)", "S'a' V0 F6"},
    {"CHR(A)", "S'A' V0 F7"},
    {"FILE(A)", "S'A' V0 F8"},
    {"TRIM(A)", "S'A' V0 F9"},
    {"RANK(A)", "S'A' V0 F10"},
    {"TEST(A)", "S'A' V0 F11"},
    {"PEEK(A)", "S'A' V0 O102"},
    {"LEN(A, B)", nullptr},
    {"LEN()", nullptr},
    {"LEN(A", nullptr},
    {"LEN", "'LEN' V0"},
    {"TRIM + 1", "'TRIM' V0 #1 B33"},
    {"STR(X, 5)", "S'X' V0 #5 I0 O118"},
    {"STR(X,5,2)", "S'X' V0 #5 #2 O118"},
    {"STR(X)", nullptr},
    {"STR(X,1,2,3)", nullptr},
    {"$(S, 3)", "S'S' V0 #3 I500 O116"},
    {"$(S,3,2)", "S'S' V0 #3 #2 O116"},
    {"$(S)", nullptr},
    {"$(S,1,2,3)", nullptr},
    {"@('B', 'ABCB')", "S'B' 'ABCB' B8"},
    {"@('B')", nullptr},
    {"@('B',S,T)", nullptr},
    {"LEN(TRIM(A)+'xyz')", "S'A' V0 F9 'xyz' B33 F6"},
};

// Names, numbers and literals.
const CodeCase operand_cases[] = {
    {"M.X", "S'X' V3"},
    {"p.abc", "'abc' V1"},
    {"S.X", "S'X' V2"},
    {"m.x + p.y", "S'x' V3 S'y' V1 B33"},  // prefixed names are never keywords
    {"M.T", "S'T' V3"},
    {"S.EOF", "'EOF' V2"},
    {"P.LEN(X)", nullptr},
    {"A:B1", "'A:B1' V0"},
    {"LONGERNAME12", "'LONGERNAME12' V0"},
    {"S.AND.T", nullptr},
    {"M.", nullptr},
    {"Q.X", nullptr},
    {".5", "#.5"},
    {"5.", "#5"},
    {"0.5", "#.5"},
    {"007.50", "#7.50"},
    {"00", "#/z"},
    {"0.00", "#.00/z"},
    {"1.5.2", nullptr},
    {"1..2", nullptr},
    {"1.AND.2", "#1 #2 B1"},
    {"12345678901234567890", "#12345678901234567890"},
    {"1234567890123456789012345678901234567890123456789012345678901234", nullptr},  // 64 digits
    {"'abc'", "'abc'"},
    {"\"a b\"", "'a b'"},
    {"[it's]", "'it's'"},
    {"'say \"hi\"'", "'say \"hi\"'"},
    {"'A'", "S'A'"},
    {"\"AB\"", "S'AB'"},
    {"''", nullptr},
    {"[]", nullptr},
    {"'abc", nullptr},
    {"[abc)", nullptr},
    {"'a' 'b'", nullptr},
};

// Texts that are no expression; among them the forms only program source
// has (.T., '', A_B, &X), which the scanner shared with movac keeps out.
const CodeCase failure_cases[] = {
    {"", nullptr},        {"   ", nullptr},
    {"\t", nullptr},      {"1 +", nullptr},
    {"(1", nullptr},      {"1)", nullptr},
    {"A B", nullptr},     {"1 ? 2", nullptr},
    {"1*?", nullptr},     {"&X", nullptr},
    {"A;B", nullptr},     {"(", nullptr},
    {"1,2", nullptr},     {"= 1", nullptr},
    {".T.", nullptr},     {"''", nullptr},
    {"A_B", nullptr},     {"1 + &X", nullptr},
    {"A .X. B", nullptr}, {"1 + 2  \t ", "#1 #2 B33"},  // trailing blanks and tabs do not count
};

void check(const CodeCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const CodeCase& c = cases[i];
    SCOPED_TRACE(c.text);
    bool failed = compile_expression(c.text);
    if (!c.code) {
      EXPECT_TRUE(failed);
      continue;
    }
    ASSERT_FALSE(failed);
    EXPECT_EQ(render(), c.code);
  }
}

TEST_F(Compiler, Operators) {
  check(operator_cases, std::size(operator_cases));
}
TEST_F(Compiler, Functions) {
  check(function_cases, std::size(function_cases));
}
TEST_F(Compiler, Operands) {
  check(operand_cases, std::size(operand_cases));
}
TEST_F(Compiler, Failures) {
  check(failure_cases, std::size(failure_cases));
}

TEST_F(Compiler, ConstantImages) {
  // One- and two-character literals take no constant space.
  ASSERT_FALSE(compile_expression("'A'+'BC'"));
  EXPECT_EQ(mc.const_len, 0);
  // 'ABC' takes four bytes: first character with bit 7 set, the rest, 0x00.
  ASSERT_FALSE(compile_expression("'ABC'"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mc.constants), mc.const_len),
            std::string("\xC1"
                        "BC",
                        4));
  // Number images: 0x40 + decimals, header 1, digits.
  ASSERT_FALSE(compile_expression("12.50"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mc.constants), mc.const_len),
            std::string("\x42\x82"
                        "1250",
                        7));
  ASSERT_FALSE(compile_expression("0.00"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mc.constants), mc.const_len),
            std::string("\x42\xC0"
                        "00",
                        5));
  // A first character with bit 7 set, or 0x7F, is escaped with 0xFF, and
  // every such literal reads back as written.
  for (const char* text : {"\xE9", "a\xE9", "\xE9\xE8\xE7",
                           "\x7F"
                           "ab",
                           "\x7F", "\x7F\x7F\x7F"}) {
    SCOPED_TRACE(text);
    std::string source = std::string("'") + text + "'";
    ASSERT_FALSE(compile_expression(source.c_str()));
    reset_value_stack();
    run_compiled();
    int pos = pop_value();
    EXPECT_EQ(type_of(pos), 'C');
    EXPECT_EQ(std::string(value_text(pos)), text);
  }
}

TEST_F(Compiler, CodeAndConstantLimits) {
  // Sixty-four one-digit numbers fill the 256 bytes of constants exactly;
  // one more fails instead of writing past them.
  auto ones = [](int n) {
    std::string s = "1";
    for (int i = 1; i < n; ++i) s += "+1";
    return s;
  };
  EXPECT_FALSE(compile_expression(ones(64).c_str()));
  EXPECT_EQ(mc.const_len, 256);
  EXPECT_TRUE(compile_expression(ones(65).c_str()));
  EXPECT_LE(mc.const_len, 256);
  // 85 names joined take 255 instructions with the end; 86 need 258.
  auto names = [](int n) {
    std::string s = "A";
    for (int i = 1; i < n; ++i) s += "+A";
    return s;
  };
  EXPECT_FALSE(compile_expression(names(85).c_str()));
  EXPECT_EQ(mc.code_pos, 255 * 3);
  EXPECT_TRUE(compile_expression(names(86).c_str()));
  EXPECT_LE(mc.code_pos, compiled_code_size);
  // Deep nesting: 126 parentheses compile; a long text of them fails
  // cleanly.
  std::string deep = std::string(126, '(') + "1" + std::string(126, ')');
  EXPECT_FALSE(compile_expression(deep.c_str()));
  std::string deeper = std::string(3000, '(') + "1" + std::string(3000, ')');
  EXPECT_TRUE(compile_expression(deeper.c_str()));
  std::string signs = std::string(3000, '-') + "1";
  EXPECT_TRUE(compile_expression(signs.c_str()));
}

TEST_F(Compiler, RunLeavesOneValueAndKeepsInterpreterState) {
  interp.opcode = opcode_MACRO;
  interp.operand = 1234;
  interp.next_step = step_advance;
  ASSERT_FALSE(compile_expression("'left' $ 'the left side'"));
  run_compiled();
  EXPECT_EQ(interp.opcode, opcode_MACRO);
  EXPECT_EQ(interp.operand, 1234);
  EXPECT_EQ(value_shown(), ".T.");
  EXPECT_EQ(vstack.top, 0);
}

struct ValueCase {
  const char* text;
  const char* value;
};

TEST_F(Compiler, Values) {
  push_integer(41);
  int pos = pop_value();
  char name[] = "V";
  store_variable(pos, name);
  push_character("abc");
  pos = pop_value();
  char name2[] = "S";
  store_variable(pos, name2);
  const ValueCase cases[] = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"-2*3", "-6"},
      {"10/4", "2"},
      {"10.0/4", "2.5"},
      {".5 + 5.", "5.5"},
      {"0.00", "0.00"},
      {"M.V + 1", "42"},
      {"v*2", "82"},
      {"NOSUCH", "U"},
      {"TYPE(NOSUCH)", "'U'"},
      {"TYPE(s)", "'C'"},
      {"'AB' $ 'XABY'", ".T."},
      {"'A' + 'B' - 'C'", "'ABC'"},
      {"LEN(S + 'de')", "5"},
      {"STR(3.14159,6,2)", "'  3.14'"},
      {"STR(V,4)", "'  41'"},
      {"$('ABCDE',4)", "'DE'"},
      {"$('ABCDE',2,3)", "'BCD'"},
      {"@('B','ABCB')", "2"},
      {"!('ab1')", "'AB1'"},
      {"VAL('12.50')", "12.50"},
      {"CHR(65)", "'A'"},
      {"TRIM('a  ')", "'a'"},
      {"RANK('A')", "65"},
      {"TEST('ABC')", "3"},
      {"INT(-3.7)", "-3"},
      {"T .AND. .NOT. F", ".T."},
      {"1 < 2 .OR. F", ".T."},
      {".NOT. 1 = 2", ".T."},
      {"s = 'ab'", ".T."},
      {"1 + 'A'", "X"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    reset_value_stack();
    ASSERT_FALSE(compile_expression(c.text));
    run_compiled();
    EXPECT_EQ(value_shown(), c.value);
    EXPECT_EQ(vstack.top, 0);  // exactly one value was left
  }
}

// --- The macro instructions ---

void store(const char* name, const char* text) {
  push_character(text);
  int pos = pop_value();
  char n[16];
  std::snprintf(n, sizeof n, "%s", name);
  store_variable(pos, n);
}

void store_number(const char* name, unsigned v) {
  push_integer(v);
  int pos = pop_value();
  char n[16];
  std::snprintf(n, sizeof n, "%s", name);
  store_variable(pos, n);
}

TEST_F(Compiler, MacroExpression) {
  // The macro's text is the value pushed before opcode 55.
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {{"2 * (3 + 4)", "14"}, {"2 +", "X"}, {"", "X"}, {"'x'", "'x'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_value_stack();
    push_character(c.text);
    opcode_handlers[opcode_MACRO]();
    EXPECT_EQ(value_shown(), c.value);
    EXPECT_EQ(vstack.top, 0);
  }
  // An undefined variable's value has no text: it fails to compile.
  reset_value_stack();
  push_undefined();
  opcode_handlers[opcode_MACRO]();
  EXPECT_EQ(value_shown(), "X");
}

TEST_F(Compiler, MacroName) {
  store("NAME", "replaced");
  store("ABCDEFGHIJ", "ten");
  store_number("NUM", 5);
  struct Case {
    const char* text;
    int operand;
    const char* value;
  } cases[] = {
      {"name", 0, "'replaced'"},
      {"Name", 1, "'replaced'"},
      {"ABCDEFGHIJ", 0, "'ten'"},
      {"ABCDEFGHIJK", 0, "'&ABCDEFGHIJK'"},  // more than 10 characters: never a variable
      {"OTHER", 0, "'&OTHER'"},
      {"other", 1, "'&other.'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_value_stack();
    push_character("below");
    push_character(c.text);
    interp.operand = static_cast<uint16_t>(c.operand);
    opcode_handlers[opcode_MACRONAME]();
    EXPECT_EQ(value_shown(), c.value);
    EXPECT_EQ(value_shown(), "'below'");
  }
  reset_value_stack();
  push_character("num");
  interp.operand = 0;
  try {
    opcode_handlers[opcode_MACRONAME]();
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 9);
    EXPECT_EQ(e.text, "NUM");
  }
}

std::string substitute_all(const char* text, int* count) {
  reset_value_stack();
  push_character("below");
  push_character(text);
  *count = 0;
  while (substitute_at_end()) ++*count;
  std::string shown = value_shown();
  EXPECT_EQ(value_shown(), "'below'");
  return shown;
}

TEST_F(Compiler, SubstituteAtEnd) {
  store("X", "abc");
  store("CHAIN", "then &LAST");
  store("LAST", "done");
  store("EMPTY", "");
  store_number("NUM", 7);
  struct Case {
    const char* text;
    const char* value;
    int substitutions;
  } cases[] = {
      {"Q&X", "'Qabc'", 1},
      {"Q&x", "'Qabc'", 1},
      {"&X", "'abc'", 1},
      {"no macro", "'no macro'", 0},
      {"&X and more", "'&X and more'", 0},  // the name must end the text
      {"&X&Y", "'&X&Y'", 0},                // only the last "&" counts
      {"Y&X", "'Yabc'", 1},
      {"A &CHAIN", "'A then done'", 2},
      {"&EMPTY&EMPTY&EMPTY", "''", 3},
      {"&ABCDEFGHIJK", "'&ABCDEFGHIJK'", 0},
      {"trailing &", "'trailing &'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int count;
    EXPECT_EQ(substitute_all(c.text, &count), c.value);
    EXPECT_EQ(count, c.substitutions);
  }
  reset_value_stack();
  push_character("&NUM");
  EXPECT_EQ(error_of([] { substitute_at_end(); }), 9);
}

TEST_F(Compiler, SelfReferencingMacroStops) {
  // X holds "&X": every substitution gives the same text again.
  store("X", "&X");
  reset_value_stack();
  push_character("&X");
  int count = 0;
  try {
    while (substitute_at_end()) ++count;
    FAIL();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, err_macro_loop);
    EXPECT_EQ(error_message(e.number, e.text.c_str()),
              "OPERATION ERROR : macro refers to itself : &X !");
  }
  EXPECT_EQ(count, macro_substitution_limit);
  // A pair that refers to each other stops the same way; the count starts
  // afresh for the next join.
  store("A", "&B");
  store("B", "&A");
  reset_value_stack();
  push_character("&A");
  EXPECT_EQ(error_of([] {
              while (substitute_at_end()) {
              }
            }),
            err_macro_loop);
  int n;
  EXPECT_EQ(substitute_all("x&LAST", &n), "'x&LAST'");
  store("LAST", "y");
  EXPECT_EQ(substitute_all("x&LAST", &n), "'xy'");
}

}  // namespace

namespace {

// Random texts built from pieces of the language: compilation either fails
// or leaves code and constants inside their buffers, and running what
// compiled leaves exactly one value (or stops with a numbered error).
TEST_F(Compiler, RandomTextsStayInBounds) {
  const char* pieces[] = {
      "1",     ".5",   "5.", "12.50", "A",      "m.",     "P.X",  "s.",       "'ab'", "\"x\"",
      "[q]",   "'",    "(",  ")",     ",",      "+",      "-",    "*",        "/",    "=",
      "<",     ">",    "<>", "#",     "$",      "@",      "!",    ".AND.",    ".OR.", ".NOT.",
      ".NOT",  "T",    "F",  "EOF",   "DATE()", "INKE()", "LEN(", "STR(",     "$(",   "TRIM(",
      "TYPE(", "VAL(", " ",  "\t",    "?",      "\xE9",   "\x7F", "999999999"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  store("A", "text");
  store("X", "x");
  int compiled = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int n = 1 + next() % 12;
    for (int i = 0; i < n; ++i) text += pieces[next() % std::size(pieces)];
    bool failed = compile_expression(text.c_str());
    ASSERT_LE(mc.code_pos, compiled_code_size) << text;
    ASSERT_LE(mc.const_len, compiled_constants_size) << text;
    if (failed) continue;
    ++compiled;
    reset_value_stack();
    try {
      run_compiled();
      pop_value();
      EXPECT_EQ(vstack.top, 0) << text;
    } catch (const NumberedError&) {
    }
  }
  EXPECT_GT(compiled, 500);  // the pieces do make expressions
}

}  // namespace
