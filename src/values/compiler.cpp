#include "values/compiler.h"

#include <cstring>

#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "platform/ascii.h"
#include "values/operator_codes.h"
#include "values/stack.h"

MacroCompiler macro_compiler;

namespace {

MacroCompiler& mc = macro_compiler;

enum Token {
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
  // Keywords.
  tk_true,
  tk_false,
  tk_date,
  tk_inkey,
  tk_time,
  tk_eof,
  tk_str,
  tk_peek,
  tk_type,
  tk_int,
  tk_val,
  tk_len,
  tk_chr,
  tk_file,
  tk_trim,
  tk_rank,
  tk_test,
};

// Address form 1 (push a constant) with an offset below 64 K.
constexpr int opcode_constant = address_form_opcode(form_constant, 0);

struct Keyword {
  const char* text;
  Token token;
  bool needs_open;  // counts only when "(" follows
};

// Tested in this order.
const Keyword keywords[] = {
    {"T", tk_true, false},   {"F", tk_false, false},  {"N", tk_false, false},
    {"Y", tk_true, false},   {"DATE", tk_date, true}, {"INKEY", tk_inkey, true},
    {"EOF", tk_eof, false},  {"TYPE", tk_type, true}, {"INT", tk_int, true},
    {"VAL", tk_val, true},   {"STR", tk_str, true},   {"LEN", tk_len, true},
    {"CHR", tk_chr, true},   {"FILE", tk_file, true}, {"TIME", tk_time, true},
    {"TRIM", tk_trim, true}, {"RANK", tk_rank, true}, {"TEST", tk_test, true},
    {"PEEK", tk_peek, true},
};

uint8_t at(int p) {
  return static_cast<uint8_t>(mc.source[p]);
}
bool is_letter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// A token as long as the keyword must equal it (case ignored); a shorter one
// matches the keyword's first characters when it has at least 4 and the
// keyword at least 5: INKE is INKEY, .NOT is .NOT., but .OR. is written in
// full.
bool keyword_matches(int start, int len, const char* keyword) {
  int klen = static_cast<int>(std::strlen(keyword));
  if (len != klen && !(len < klen && len >= 4 && klen >= 5)) return false;
  for (int i = 0; i < len; ++i)
    if (ascii_upper(at(start + i)) != static_cast<uint8_t>(keyword[i])) return false;
  return true;
}

void fail() {
  mc.failed = true;
  mc.token = tk_end;
}

void scan_number(int start) {
  int q = start;
  while (q < mc.end &&
         (is_digit(at(q)) || (at(q) == '.' && !(q + 1 < mc.end && is_letter(at(q + 1))))))
    ++q;
  mc.token = tk_number;
  mc.text_start = start;
  mc.text_len = q - start;
  mc.scan_pos = q;
}

void scan();

// After a keyword: true when the next token is "(". The scanner's position
// is put back.
bool open_follows() {
  int scan_pos = mc.scan_pos, token_start = mc.token_start, token = mc.token;
  int text_start = mc.text_start, text_len = mc.text_len, relation = mc.relation,
      prefix = mc.prefix;
  scan();
  bool open = mc.token == tk_open;
  mc.scan_pos = scan_pos;
  mc.token_start = token_start;
  mc.token = token;
  mc.text_start = text_start;
  mc.text_len = text_len;
  mc.relation = relation;
  mc.prefix = prefix;
  return open;
}

void scan_name(int p) {
  mc.prefix = 0;
  uint8_t c = ascii_upper(at(p));
  if ((c == 'M' || c == 'P' || c == 'S') && p + 1 < mc.end && at(p + 1) == '.') {
    mc.prefix = c == 'M' ? 3 : c == 'P' ? 1 : 2;
    p += 2;
  }
  int q = p;
  while (q < mc.end && (is_letter(at(q)) || is_digit(at(q)) || at(q) == ':')) ++q;
  if (q == p) {  // a prefix with no name after it
    fail();
    return;
  }
  mc.token = tk_name;
  mc.text_start = p;
  mc.text_len = q - p;
  mc.scan_pos = q;
  // A name written with a prefix always names a field or variable: P.Y is
  // the field Y of the primary area, never the constant .T., and M.EOF is
  // no end-of-file test.
  if (mc.prefix != 0) return;
  for (const Keyword& k : keywords) {
    if (!keyword_matches(p, q - p, k.text)) continue;
    if (!k.needs_open || open_follows()) mc.token = k.token;
    return;
  }
}

void scan() {
  if (mc.failed) {
    mc.token = tk_end;
    return;
  }
  int p = mc.scan_pos;
  while (p < mc.end && (at(p) == ' ' || at(p) == '\t')) ++p;
  mc.token_start = p;
  mc.scan_pos = p + 1;
  if (p >= mc.end) {
    mc.token = tk_end;
    mc.scan_pos = p;
    return;
  }
  uint8_t c = at(p);
  switch (c) {
    case '"':
    case '\'':
    case '[': {
      uint8_t close = c == '[' ? ']' : c;
      int q = p + 1;
      while (q < mc.end && at(q) != close) ++q;
      if (q >= mc.end || q == p + 1) {  // unclosed or empty
        fail();
        return;
      }
      mc.token = tk_string;
      mc.text_start = p + 1;
      mc.text_len = q - p - 1;
      mc.scan_pos = q + 1;
      return;
    }
    case '!':
      mc.token = tk_bang;
      return;
    case '#':
      mc.token = tk_hash;
      return;
    case '$':
      mc.token = tk_dollar;
      return;
    case '(':
      mc.token = tk_open;
      return;
    case ')':
      mc.token = tk_close;
      return;
    case '*':
      mc.token = tk_star;
      return;
    case '+':
      mc.token = tk_plus;
      return;
    case ',':
      mc.token = tk_comma;
      return;
    case '-':
      mc.token = tk_minus;
      return;
    case '/':
      mc.token = tk_slash;
      return;
    case '@':
      mc.token = tk_at;
      return;
    case '=':
      mc.token = tk_relation;
      mc.relation = relation_equal;
      return;
    case '<':
      mc.token = tk_relation;
      mc.relation = relation_less;
      if (p + 1 < mc.end && (at(p + 1) == '=' || at(p + 1) == '>')) {
        mc.relation = at(p + 1) == '=' ? relation_less_equal : relation_not_equal;
        mc.scan_pos = p + 2;
      }
      return;
    case '>':
      mc.token = tk_relation;
      mc.relation = relation_greater;
      if (p + 1 < mc.end && at(p + 1) == '=') {
        mc.relation = relation_greater_equal;
        mc.scan_pos = p + 2;
      }
      return;
    case '.': {
      int q = p + 1;
      while (q < mc.end && at(q) != ' ' && at(q) != '\t' && at(q) != '.') ++q;
      if (q < mc.end && at(q) == '.') ++q;
      if (keyword_matches(p, q - p, ".NOT.")) {
        mc.token = tk_not;
      } else if (keyword_matches(p, q - p, ".AND.")) {
        mc.token = tk_and;
      } else if (keyword_matches(p, q - p, ".OR.")) {
        mc.token = tk_or;
      } else if (p + 1 < mc.end && is_digit(at(p + 1))) {
        scan_number(p);
        return;
      } else {
        fail();
        return;
      }
      mc.scan_pos = q;
      return;
    }
    default:
      if (is_letter(c)) {
        scan_name(p);
      } else if (is_digit(c)) {
        scan_number(p);
      } else {
        // A character that starts no token is a syntax error at once.
        fail();
      }
      return;
  }
}

void emit(int opcode, int operand) {
  if (mc.code_pos > compiled_code_size - 3) {
    mc.failed = true;
    return;
  }
  mc.code[mc.code_pos++] = static_cast<uint8_t>(opcode);
  mc.code[mc.code_pos++] = static_cast<uint8_t>(operand & 0xFF);
  mc.code[mc.code_pos++] = static_cast<uint8_t>((operand >> 8) & 0xFF);
}

// Appends bytes to the constant area after emitting the push of its offset.
// A compilation whose constants would not fit fails: nothing is written past
// the 256 bytes.
bool reserve_constant(int bytes) {
  emit(opcode_constant, mc.const_len);
  if (mc.const_len + bytes > compiled_constants_size) {
    mc.failed = true;
    return false;
  }
  return true;
}

void emit_literal(int start, int len) {
  uint8_t first = at(start), last = at(start + len - 1);
  if (len == 1 && first < 0x80) {
    emit(opcode_SHORT, first);
    return;
  }
  if (len == 2 && last < 0x80) {
    emit(opcode_SHORT, first << 8 | last);
    return;
  }
  // The first character is escaped when it has bit 7 set, and also when it
  // is 0x7F, whose image byte with bit 7 set would be the escape 0xFF.
  bool escape = first >= 0x7F;
  if (!reserve_constant(len + 1 + escape)) return;
  uint8_t* out = mc.constants + mc.const_len;
  *out++ = escape ? 0xFF : static_cast<uint8_t>(first | 0x80);
  if (escape) *out++ = first;
  for (int i = 1; i < len; ++i) *out++ = at(start + i);
  *out++ = 0;
  mc.const_len = static_cast<int>(out - mc.constants);
}

// The image of a number: 0x40 + decimals, 0x80 + integer digits (0xC0 for
// zero), the digits, 0x00. More than 63 integer or decimal digits cannot be
// held by the internal form and fail.
void emit_number(int start, int len) {
  int p = start, stop = start + len;
  while (p < stop && at(p) == '0') ++p;
  int int_start = p;
  while (p < stop && is_digit(at(p))) ++p;
  int ints = p - int_start;
  int dec_start = p, decs = 0;
  if (p < stop && at(p) == '.') {
    dec_start = ++p;
    while (p < stop && is_digit(at(p))) ++p;
    decs = p - dec_start;
  }
  if (p < stop || ints > 63 || decs > 63) {
    fail();
    return;
  }
  bool zero = true;
  for (int i = 0; i < ints; ++i) zero = zero && at(int_start + i) == '0';
  for (int i = 0; i < decs; ++i) zero = zero && at(dec_start + i) == '0';
  if (!reserve_constant(3 + ints + decs)) return;
  uint8_t* out = mc.constants + mc.const_len;
  *out++ = static_cast<uint8_t>(0x40 + decs);
  *out++ = static_cast<uint8_t>(zero ? 0xC0 : 0x80 + ints);
  for (int i = 0; i < ints; ++i) *out++ = at(int_start + i);
  for (int i = 0; i < decs; ++i) *out++ = at(dec_start + i);
  *out++ = 0;
  mc.const_len = static_cast<int>(out - mc.constants);
}

void expression();
void factor();

// Expects the token; moves on when it is there, fails otherwise.
void require(int token) {
  if (mc.token != token) {
    fail();
    return;
  }
  scan();
}

void primary() {
  switch (mc.token) {
    case tk_plus:
      scan();
      factor();
      return;
    case tk_minus:
      scan();
      factor();
      emit(opcode_FUNC, function_negate);
      return;
    case tk_number:
      emit_number(mc.text_start, mc.text_len);
      scan();
      return;
    case tk_true:
    case tk_false:
      emit(opcode_SHORT, mc.token == tk_true ? short_true : short_false);
      scan();
      return;
    case tk_string:
      emit_literal(mc.text_start, mc.text_len);
      scan();
      return;
    case tk_name:
      emit_literal(mc.text_start, mc.text_len);
      emit(opcode_PUSHNAME, mc.prefix);
      scan();
      return;
    case tk_open:
      scan();
      expression();
      require(tk_close);
      return;
    default:
      fail();
      return;
  }
}

// The opcode 17 function of a one-argument function token.
int function_of(int token) {
  switch (token) {
    case tk_bang:
      return function_upper;
    case tk_type:
      return function_type;
    case tk_int:
      return function_int;
    case tk_val:
      return function_val;
    case tk_len:
      return function_len;
    case tk_chr:
      return function_chr;
    case tk_file:
      return function_file;
    case tk_trim:
      return function_trim;
    case tk_rank:
      return function_rank;
    default:
      return function_test;
  }
}

// A function with arguments in parentheses.
void function_call(int token) {
  scan();
  require(tk_open);
  if (mc.failed) return;
  int count = 0;
  for (;;) {
    expression();
    ++count;
    if (mc.failed || mc.token != tk_comma) break;
    scan();
  }
  require(tk_close);
  if (mc.failed) return;
  switch (token) {
    case tk_str:
    case tk_dollar:
      if (count == 2)
        emit(opcode_INT, token == tk_str ? str_default_decimals : substr_default_length);
      else if (count != 3)
        fail();
      emit(token == tk_str ? opcode_STR : opcode_SUBSTR, 0);
      return;
    case tk_at:
      if (count != 2) fail();
      emit(opcode_BINOP, binary_position);
      return;
    default:
      if (count != 1) fail();
      if (token == tk_peek)
        emit(opcode_PEEK, 0);
      else
        emit(opcode_FUNC, function_of(token));
      return;
  }
}

// Deepest nesting of factors (parentheses, signs, function arguments). A
// text of 254 characters nests at most 127 deep; longer texts (a macro can
// be any character value) fail beyond this instead of exhausting the stack.
constexpr int max_nesting = 256;
int nesting = 0;

void factor_inner();

void factor() {
  if (nesting >= max_nesting) {
    fail();
    return;
  }
  ++nesting;
  factor_inner();
  --nesting;
}

void factor_inner() {
  int token = mc.token;
  switch (token) {
    case tk_bang:
    case tk_at:
    case tk_dollar:
    case tk_str:
    case tk_peek:
    case tk_type:
    case tk_int:
    case tk_val:
    case tk_len:
    case tk_chr:
    case tk_file:
    case tk_trim:
    case tk_rank:
    case tk_test:
      function_call(token);
      return;
    case tk_eof:
      emit(opcode_EOF, 0);
      scan();
      return;
    case tk_hash:
      emit(opcode_RECNO, 0);
      scan();
      return;
    case tk_star:
      emit(opcode_DELETED, 0);
      scan();
      return;
    case tk_date:
    case tk_inkey:
    case tk_time:
      emit(token == tk_date ? opcode_DATE : token == tk_inkey ? opcode_INKEY : opcode_TIME, 0);
      scan();
      require(tk_open);
      require(tk_close);
      return;
    default:
      primary();
      return;
  }
}

void term() {
  factor();
  while (mc.token == tk_star || mc.token == tk_slash) {
    int op = mc.token == tk_star ? binary_multiply : binary_divide;
    scan();
    factor();
    emit(opcode_BINOP, op);
  }
}

void sum() {
  term();
  while (mc.token == tk_plus || mc.token == tk_minus) {
    int op = mc.token == tk_plus ? binary_add : binary_subtract;
    scan();
    term();
    emit(opcode_BINOP, op);
  }
}

void relation() {
  sum();
  while (mc.token == tk_relation || mc.token == tk_hash || mc.token == tk_dollar) {
    int relation = mc.token == tk_hash ? int{relation_not_equal} : mc.relation;
    int op =
        mc.token == tk_dollar ? int{binary_contained} : binary_operand(group_compare, relation);
    scan();
    sum();
    emit(opcode_BINOP, op);
  }
}

// One .NOT. applies to one relation. A second .NOT. after the negated
// relation (".NOT. A .NOT. B") is left over and fails the compilation rather
// than leaving two values behind.
void not_term() {
  if (mc.token != tk_not) {
    relation();
    return;
  }
  scan();
  relation();
  emit(opcode_FUNC, function_not);
}

void and_term() {
  not_term();
  while (mc.token == tk_and) {
    scan();
    not_term();
    emit(opcode_BINOP, binary_and);
  }
}

void expression() {
  and_term();
  while (mc.token == tk_or) {
    scan();
    and_term();
    emit(opcode_BINOP, binary_or);
  }
}

}  // namespace

bool compile_expression(const char* text) {
  mc.source = text;
  mc.end = static_cast<int>(std::strlen(text));
  while (mc.end > 0 && (text[mc.end - 1] == ' ' || text[mc.end - 1] == '\t')) --mc.end;
  mc.code_pos = 0;
  mc.const_len = 0;
  mc.failed = false;
  mc.scan_pos = mc.token_start = 0;
  mc.token = tk_end;
  nesting = 0;
  scan();
  expression();
  emit(compiled_end_opcode, 0);
  if (mc.token_start < mc.end || mc.token != tk_end) mc.failed = true;
  mc.source = nullptr;
  return mc.failed;
}

void run_compiled() {
  uint8_t saved_opcode = interp.opcode;
  uint16_t saved_operand = interp.operand;
  uint8_t saved_step = interp.next_step;
  // Bounded by what was written, so code left by a failed compilation cannot
  // run past its end.
  for (int pc = 0; pc + 3 <= mc.code_pos; pc += 3) {
    uint8_t opcode = mc.code[pc];
    uint16_t operand = static_cast<uint16_t>(mc.code[pc + 1] | mc.code[pc + 2] << 8);
    interp.opcode = opcode;
    interp.operand = operand;
    if (opcode & address_form_bit) {
      if (operand >= mc.const_len) break;
      push_constant(mc.constants + operand);
    } else if (opcode == compiled_end_opcode) {
      break;
    } else {
      opcode_table[opcode].handler();
    }
  }
  interp.opcode = saved_opcode;
  interp.operand = saved_operand;
  interp.next_step = saved_step;
}
