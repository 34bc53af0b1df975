// The expression language, one home for both of its compilers: the
// run-time's (values/compiler.cpp, for macros and INPUT answers) and the
// program compiler's (tools/movac/expr.cpp). Here are the token scanner, the
// keyword and function tables, the grammar and the code each construct
// becomes; each compiler supplies a sink that writes the instructions and
// the constants in its own form.
//
// Grammar (every binary operator left-associative):
//   expression := and-term { .OR. and-term }                    16 0
//   and-term   := not-term { .AND. not-term }                   16 1
//   not-term   := [ .NOT. ] relation                            17 0
//   relation   := sum { (= < > <> <= >= # $) sum }              16 24+r, 16 16
//   sum        := term { (+ -) term }                           16 33, 16 32
//   term       := factor { (* /) factor }                       16 34, 16 35
//   factor     := function ( args ) | EOF | # | * | DATE() | INKEY() | TIME()
//               | primary
//   primary    := + factor | - factor (17 1) | number | T | Y | F | N
//               | string | name (literal, then 6 prefix) | ( expression )
//
// Source forms (the program compiler only): the dotted constants .T. .F.
// .Y. .N., the empty string, "_" inside names, &name macros (a placeholder
// operand; the compiler replaces the whole expression) and "$" alone as the
// current row or column of @ co-ordinates. Without them each of these is a
// syntax error, as it always was for macros and INPUT answers.
//
// Nothing here allocates: the run-time compiler runs per macro and per
// INPUT answer.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/opcodes.h"
#include "platform/ascii.h"
#include "values/operator_codes.h"

namespace grammar {

enum Token : uint8_t {
  tk_end,
  tk_open,
  tk_close,
  tk_comma,
  tk_plus,
  tk_minus,
  tk_star,  // multiplication between operands, deleted mark as an operand
  tk_slash,
  tk_relation,
  tk_hash,    // not-equal between operands, record number as an operand
  tk_dollar,  // contained-in between operands, substring as an operand
  tk_at,
  tk_bang,
  tk_and,
  tk_or,
  tk_not,
  tk_string,
  tk_name,
  tk_number,
  tk_macro,  // &name (source forms)
  tk_other,  // a character that starts no token: the expression ends before it
  // Keywords.
  tk_true,
  tk_false,
  tk_date,
  tk_inkey,
  tk_time,
  tk_eof,
  tk_str,
  tk_peek,
  tk_function,  // a one-argument function of opcode 17
};

// The tokens of one character that need nothing more.
inline constexpr char single_chars[] = "!#$()*+,-/@";
inline constexpr Token single_tokens[] = {tk_bang, tk_hash,  tk_dollar, tk_open,  tk_close, tk_star,
                                          tk_plus, tk_comma, tk_minus,  tk_slash, tk_at};
static_assert(sizeof single_tokens == sizeof single_chars - 1);

struct Keyword {
  const char* text;
  Token token;
  bool needs_open;   // counts only when "(" follows
  uint8_t function;  // the opcode 17 function of tk_function
};

// Tested in this order: T, F, N and Y are constants only as whole names.
inline constexpr Keyword keywords[] = {
    {"T", tk_true, false, 0},
    {"F", tk_false, false, 0},
    {"N", tk_false, false, 0},
    {"Y", tk_true, false, 0},
    {"DATE", tk_date, true, 0},
    {"INKEY", tk_inkey, true, 0},
    {"EOF", tk_eof, false, 0},
    {"TYPE", tk_function, true, function_type},
    {"INT", tk_function, true, function_int},
    {"VAL", tk_function, true, function_val},
    {"STR", tk_str, true, 0},
    {"LEN", tk_function, true, function_len},
    {"CHR", tk_function, true, function_chr},
    {"FILE", tk_function, true, function_file},
    {"TIME", tk_time, true, 0},
    {"TRIM", tk_function, true, function_trim},
    {"RANK", tk_function, true, function_rank},
    {"TEST", tk_function, true, function_test},
    {"PEEK", tk_peek, true, 0},
};

// Why a compilation failed, and where (Scanner::fault_pos, fault_end).
enum class Fault : uint8_t {
  none,
  bad_character,        // no token starts here
  unknown_operator,     // .XYZ. [fault_pos, fault_end)
  unclosed_text,        // a quote without its closing one
  empty_text,           // '' without the source forms
  prefix_without_name,  // M. P. S. and nothing after
  bad_macro,            // & not followed by a name
  operand_expected,     // the current token cannot start an operand
  close_expected,       // ")" missing
  open_expected,        // "(" missing after a function name
  argument_count,       // at fault_pos the function's name
  too_deep,             // nesting beyond max_nesting
  bad_number,           // the sink refused a number
};

// Deepest nesting of factors (parentheses, signs, function arguments). A
// text of 254 characters nests at most 127 deep; longer texts (a macro can
// be any character value) fail beyond this instead of exhausting the stack.
inline constexpr int max_nesting = 256;

// Prefix codes of opcode 6 (push a name).
enum Prefix : uint8_t {
  prefix_none = 0,
  prefix_primary = 1,
  prefix_secondary = 2,
  prefix_memory = 3
};

inline bool is_letter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
inline bool is_name_char(uint8_t c, bool source_forms) {
  return is_letter(c) || is_digit(c) || c == ':' || (source_forms && c == '_');
}

// A token as long as the keyword must equal it (case ignored); a shorter one
// matches the keyword's first characters when it has at least 4 and the
// keyword at least 5: INKE is INKEY, .NOT is .NOT., but .OR. is written in
// full.
inline bool keyword_matches(const char* text, int len, const char* keyword) {
  int klen = static_cast<int>(std::strlen(keyword));
  if (len != klen && !(len < klen && len >= 4 && klen >= 5)) return false;
  for (int i = 0; i < len; ++i)
    if (ascii_upper(static_cast<uint8_t>(text[i])) != static_cast<uint8_t>(keyword[i]))
      return false;
  return true;
}

struct Scanner {
  const char* s = nullptr;
  int end = 0;  // the text's end
  bool source_forms = false;
  int pos = 0;          // next character to scan
  int token_start = 0;  // where the current token starts
  Token token = tk_end;
  // Details of the current token.
  int text_start = 0, text_len = 0;  // string literal, name, number
  int relation = 0;                  // relation code of a relation token
  int prefix = prefix_none;
  uint8_t function = 0;  // of a tk_function
  Fault fault = Fault::none;
  int fault_pos = 0, fault_end = 0;
  Token fault_token = tk_end;  // the token the fault was found at

  uint8_t at(int p) const { return static_cast<uint8_t>(s[p]); }

  void fail(Fault why, int where, int where_end) {
    if (fault == Fault::none) {
      fault = why;
      fault_pos = where;
      fault_end = where_end;
      fault_token = token;
    }
    token = tk_end;
  }
  void fail(Fault why) { fail(why, token_start, pos > token_start ? pos : token_start + 1); }

  void scan_number(int start) {
    int q = start;
    while (q < end && (is_digit(at(q)) || (at(q) == '.' && !(q + 1 < end && is_letter(at(q + 1))))))
      ++q;
    token = tk_number;
    text_start = start;
    text_len = q - start;
    pos = q;
  }

  // After a keyword: true when the next token is "(".
  bool open_follows() const {
    int p = pos;
    while (p < end && (at(p) == ' ' || at(p) == '\t')) ++p;
    return p < end && at(p) == '(';
  }

  void scan_name(int p) {
    prefix = prefix_none;
    uint8_t c = ascii_upper(at(p));
    if ((c == 'M' || c == 'P' || c == 'S') && p + 1 < end && at(p + 1) == '.') {
      prefix = c == 'M' ? prefix_memory : c == 'P' ? prefix_primary : prefix_secondary;
      p += 2;
    }
    int q = p;
    while (q < end && is_name_char(at(q), source_forms)) ++q;
    if (q == p) {
      fail(Fault::prefix_without_name, p, p + 1);
      return;
    }
    token = tk_name;
    text_start = p;
    text_len = q - p;
    pos = q;
    // A name written with a prefix always names a field or variable: P.Y is
    // the field Y of the primary area, never the constant .T., and M.EOF is
    // no end-of-file test.
    if (prefix != prefix_none) return;
    for (const Keyword& k : keywords) {
      if (!keyword_matches(s + p, q - p, k.text)) continue;
      if (!k.needs_open || open_follows()) {
        token = k.token;
        function = k.function;
      }
      return;
    }
  }

  void scan_text(int p, uint8_t close) {
    int q = p + 1;
    while (q < end && at(q) != close) ++q;
    if (q >= end) {
      fail(Fault::unclosed_text, p, p + 1);
      return;
    }
    if (q == p + 1 && !source_forms) {
      fail(Fault::empty_text, p, q + 1);
      return;
    }
    token = tk_string;
    text_start = p + 1;
    text_len = q - p - 1;
    pos = q + 1;
  }

  void scan_macro(int p) {
    int q = p + 1;
    while (q < end && is_name_char(at(q), true)) ++q;
    if (q == p + 1 || !is_letter(at(p + 1))) {
      fail(Fault::bad_macro, p, p + 1);
      return;
    }
    token = tk_macro;
    pos = q < end && at(q) == '.' ? q + 1 : q;
  }

  // .NOT. .AND. .OR., a dotted constant, or a number such as .5.
  void scan_dot(int p) {
    int q = p + 1;
    while (q < end && at(q) != ' ' && at(q) != '\t' && at(q) != '.') ++q;
    if (q < end && at(q) == '.') ++q;
    if (keyword_matches(s + p, q - p, ".NOT.")) {
      token = tk_not;
    } else if (keyword_matches(s + p, q - p, ".AND.")) {
      token = tk_and;
    } else if (keyword_matches(s + p, q - p, ".OR.")) {
      token = tk_or;
    } else if (source_forms && q - p == 3 && at(q - 1) == '.' && at(p + 1) != 0 &&
               std::strchr("TtYyFfNn", at(p + 1)) != nullptr) {
      token = std::strchr("TtYy", at(p + 1)) ? tk_true : tk_false;
    } else if (p + 1 < end && is_digit(at(p + 1))) {
      scan_number(p);
      return;
    } else {
      fail(Fault::unknown_operator, p, q);
      return;
    }
    pos = q;
  }

  void scan_relation(int p, uint8_t c) {
    token = tk_relation;
    uint8_t next = p + 1 < end ? at(p + 1) : 0;
    if (c == '=') {
      relation = relation_equal;
    } else if (c == '<') {
      relation = next == '='   ? relation_less_equal
                 : next == '>' ? relation_not_equal
                               : relation_less;
      if (next == '=' || next == '>') pos = p + 2;
    } else {
      relation = next == '=' ? relation_greater_equal : relation_greater;
      if (next == '=') pos = p + 2;
    }
  }

  void scan() {
    if (fault != Fault::none) {
      token = tk_end;
      return;
    }
    int p = pos;
    while (p < end && (at(p) == ' ' || at(p) == '\t')) ++p;
    token_start = p;
    pos = p + 1;
    if (p >= end) {
      token = tk_end;
      pos = p;
      return;
    }
    uint8_t c = at(p);
    if (const char* k = c ? std::strchr(single_chars, c) : nullptr) {
      token = single_tokens[k - single_chars];
      return;
    }
    switch (c) {
      case '"':
      case '\'':
      case '[':
        scan_text(p, c == '[' ? ']' : c);
        return;
      case '&':
        if (source_forms) {
          scan_macro(p);
          return;
        }
        break;
      case '=':
      case '<':
      case '>':
        scan_relation(p, c);
        return;
      case '.':
        scan_dot(p);
        return;
      default:
        if (is_letter(c)) {
          scan_name(p);
          return;
        }
        if (is_digit(c)) {
          scan_number(p);
          return;
        }
        break;
    }
    // Not part of an expression: a command's own text may go on here.
    token = tk_other;
    pos = p;
  }
};

// The grammar over a sink, which provides:
//   void op(int opcode, int operand)        an instruction
//   void text(int start, int len)           push a string literal of the text
//   void name(int start, int len, int pfx)  push a field or variable
//   bool number(int start, int len)         push a number; false: cannot
template <typename Sink>
struct Parser {
  Scanner& sc;
  Sink& out;
  int nesting = 0;
  int dollar = -1;  // 0 or 1: "$" alone is the row or column (@ co-ordinates)
  bool saw_macro = false;

  Parser(Scanner& scanner, Sink& sink) : sc(scanner), out(sink) {}

  bool failed() const { return sc.fault != Fault::none; }

  // Expects the token; moves on when it is there, fails otherwise.
  void require(Token token, Fault otherwise) {
    if (sc.token != token) {
      sc.fail(otherwise);
      return;
    }
    sc.scan();
  }

  void primary() {
    switch (sc.token) {
      case tk_plus:
        sc.scan();
        factor();
        return;
      case tk_minus:
        sc.scan();
        factor();
        out.op(opcode_FUNC, function_negate);
        return;
      case tk_number:
        if (!out.number(sc.text_start, sc.text_len)) {
          sc.fail(Fault::bad_number);
          return;
        }
        sc.scan();
        return;
      case tk_true:
      case tk_false:
        out.op(opcode_SHORT, sc.token == tk_true ? short_true : short_false);
        sc.scan();
        return;
      case tk_string:
        out.text(sc.text_start, sc.text_len);
        sc.scan();
        return;
      case tk_name:
        out.name(sc.text_start, sc.text_len, sc.prefix);
        sc.scan();
        return;
      case tk_macro:
        // The whole expression is compiled otherwise; the placeholder keeps
        // the count of values right.
        saw_macro = true;
        out.op(opcode_SHORT, 0);
        sc.scan();
        return;
      case tk_open:
        sc.scan();
        expression();
        require(tk_close, Fault::close_expected);
        return;
      default:
        sc.fail(Fault::operand_expected);
        return;
    }
  }

  // A function with arguments in parentheses.
  void function_call(Token token, uint8_t function) {
    int name_start = sc.token_start, name_end = sc.pos;
    sc.scan();
    require(tk_open, Fault::open_expected);
    if (failed()) return;
    int count = 0;
    for (;;) {
      expression();
      ++count;
      if (failed() || sc.token != tk_comma) break;
      sc.scan();
    }
    require(tk_close, Fault::close_expected);
    if (failed()) return;
    bool two_or_three = token == tk_str || token == tk_dollar;
    int wanted = token == tk_at ? 2 : 1;
    if (two_or_three ? count != 2 && count != 3 : count != wanted)
      sc.fail(Fault::argument_count, name_start, name_end);
    switch (token) {
      case tk_str:
      case tk_dollar:
        if (count == 2)
          out.op(opcode_INT, token == tk_str ? str_default_decimals : substr_default_length);
        out.op(token == tk_str ? opcode_STR : opcode_SUBSTR, 0);
        return;
      case tk_at:
        out.op(opcode_BINOP, binary_position);
        return;
      case tk_peek:
        out.op(opcode_PEEK, 0);
        return;
      default:
        out.op(opcode_FUNC, token == tk_bang ? int{function_upper} : int{function});
        return;
    }
  }

  void factor() {
    if (nesting >= max_nesting) {
      sc.fail(Fault::too_deep);
      return;
    }
    ++nesting;
    factor_inner();
    --nesting;
  }

  void factor_inner() {
    Token token = sc.token;
    if (token == tk_dollar && dollar >= 0 && !sc.open_follows()) {
      out.op(opcode_ATPOS, dollar);
      sc.scan();
      return;
    }
    switch (token) {
      case tk_bang:
      case tk_at:
      case tk_dollar:
      case tk_str:
      case tk_peek:
      case tk_function:
        function_call(token, sc.function);
        return;
      case tk_eof:
        out.op(opcode_EOF, 0);
        sc.scan();
        return;
      case tk_hash:
        out.op(opcode_RECNO, 0);
        sc.scan();
        return;
      case tk_star:
        out.op(opcode_DELETED, 0);
        sc.scan();
        return;
      case tk_date:
      case tk_inkey:
      case tk_time:
        out.op(token == tk_date ? opcode_DATE : token == tk_inkey ? opcode_INKEY : opcode_TIME, 0);
        sc.scan();
        require(tk_open, Fault::open_expected);
        require(tk_close, Fault::close_expected);
        return;
      default:
        primary();
        return;
    }
  }

  void term() {
    factor();
    while (sc.token == tk_star || sc.token == tk_slash) {
      int op = sc.token == tk_star ? binary_multiply : binary_divide;
      sc.scan();
      factor();
      out.op(opcode_BINOP, op);
    }
  }

  void sum() {
    term();
    while (sc.token == tk_plus || sc.token == tk_minus) {
      int op = sc.token == tk_plus ? binary_add : binary_subtract;
      sc.scan();
      term();
      out.op(opcode_BINOP, op);
    }
  }

  void relation() {
    sum();
    while (sc.token == tk_relation || sc.token == tk_hash || sc.token == tk_dollar) {
      int rel = sc.token == tk_hash ? int{relation_not_equal} : sc.relation;
      int op = sc.token == tk_dollar ? int{binary_contained} : binary_operand(group_compare, rel);
      sc.scan();
      sum();
      out.op(opcode_BINOP, op);
    }
  }

  // One .NOT. applies to one relation. A second .NOT. after the negated
  // relation (".NOT. A .NOT. B") is left over and fails the compilation
  // rather than leaving two values behind.
  void not_term() {
    if (sc.token != tk_not) {
      relation();
      return;
    }
    sc.scan();
    relation();
    out.op(opcode_FUNC, function_not);
  }

  void and_term() {
    not_term();
    while (sc.token == tk_and) {
      sc.scan();
      not_term();
      out.op(opcode_BINOP, binary_and);
    }
  }

  void expression() {
    and_term();
    while (sc.token == tk_or) {
      sc.scan();
      and_term();
      out.op(opcode_BINOP, binary_or);
    }
  }
};

}  // namespace grammar
