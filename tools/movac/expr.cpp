#include "expr.h"

#include <cctype>
#include <cstring>

#include "codes.h"

namespace {

enum Token {
  tk_end,
  tk_open,
  tk_close,
  tk_comma,
  tk_plus,
  tk_minus,
  tk_star,
  tk_slash,
  tk_relation,
  tk_hash,
  tk_dollar,
  tk_at,
  tk_bang,
  tk_and,
  tk_or,
  tk_not,
  tk_string,
  tk_name,
  tk_number,
  tk_macro,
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

struct Keyword {
  const char* text;
  Token token;
  bool needs_open;
  int function;  // opcode 17 function number for tk_function
};

// Tested in this order, as the run-time compiler does.
const Keyword keywords[] = {
    {"T", tk_true, false, 0},
    {"F", tk_false, false, 0},
    {"N", tk_false, false, 0},
    {"Y", tk_true, false, 0},
    {"DATE", tk_date, true, 0},
    {"INKEY", tk_inkey, true, 0},
    {"EOF", tk_eof, false, 0},
    {"TYPE", tk_function, true, fn_type},
    {"INT", tk_function, true, fn_int},
    {"VAL", tk_function, true, fn_val},
    {"STR", tk_str, true, 0},
    {"LEN", tk_function, true, fn_len},
    {"CHR", tk_function, true, fn_chr},
    {"FILE", tk_function, true, fn_file},
    {"TIME", tk_time, true, 0},
    {"TRIM", tk_function, true, fn_trim},
    {"RANK", tk_function, true, fn_rank},
    {"TEST", tk_function, true, fn_test},
    {"PEEK", tk_peek, true, 0},
};

bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char up(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

struct Compiler {
  Compiler(const std::string& text, Emitter& e, size_t at)
      : s(text), end(text.size()), em(e), pos(at) {}
  const std::string& s;
  size_t end;
  Emitter& em;
  size_t pos;  // next character to scan
  size_t token_start = 0;
  Token token = tk_end;
  size_t text_start = 0, text_len = 0;
  int relation = 0, prefix = 0, function = 0;
  bool macro_dot = false;
  bool failed = false;
  bool saw_macro = false;
  size_t fail_pos = 0;
  std::string message;
  int nesting = 0;
  int dollar = -1;  // @ co-ordinates: "$" alone is the current row or column

  void fail(const std::string& why, size_t at) {
    if (failed) return;
    failed = true;
    fail_pos = at;
    message = why;
    token = tk_end;
  }
  void fail(const std::string& why) { fail(why, token_start); }

  bool keyword_matches(size_t start, size_t len, const char* keyword) const {
    size_t klen = std::strlen(keyword);
    if (len != klen && !(len < klen && len >= 4 && klen >= 5)) return false;
    for (size_t i = 0; i < len; ++i)
      if (up(s[start + i]) != keyword[i]) return false;
    return true;
  }

  void scan_number(size_t start) {
    size_t q = start;
    while (q < end && (is_digit(s[q]) || (s[q] == '.' && !(q + 1 < end && is_letter(s[q + 1])))))
      ++q;
    token = tk_number;
    text_start = start;
    text_len = q - start;
    pos = q;
  }

  bool open_follows() {
    size_t p = pos;
    while (p < end && (s[p] == ' ' || s[p] == '\t')) ++p;
    return p < end && s[p] == '(';
  }

  void scan_name(size_t p) {
    prefix = 0;
    char c = up(s[p]);
    if ((c == 'M' || c == 'P' || c == 'S') && p + 1 < end && s[p + 1] == '.') {
      prefix = c == 'M' ? 3 : c == 'P' ? 1 : 2;
      p += 2;
    }
    size_t q = p;
    while (q < end && name_char(s[q])) ++q;
    if (q == p) {
      fail("a name must follow its prefix", p);
      return;
    }
    token = tk_name;
    text_start = p;
    text_len = q - p;
    pos = q;
    if (prefix != 0) return;
    for (const Keyword& k : keywords) {
      if (!keyword_matches(p, q - p, k.text)) continue;
      if (!k.needs_open || open_follows()) {
        token = k.token;
        function = k.function;
      }
      return;
    }
  }

  void scan() {
    if (failed) return;
    size_t p = pos;
    while (p < end && (s[p] == ' ' || s[p] == '\t')) ++p;
    token_start = p;
    pos = p + 1;
    if (p >= end) {
      token = tk_end;
      pos = p;
      return;
    }
    char c = s[p];
    switch (c) {
      case '"':
      case '\'':
      case '[': {
        char close = c == '[' ? ']' : c;
        size_t q = s.find(close, p + 1);
        if (q == std::string::npos || q >= end) {
          fail("text without its closing " + std::string(1, close), p);
          return;
        }
        token = tk_string;
        text_start = p + 1;
        text_len = q - p - 1;
        pos = q + 1;
        return;
      }
      case '&': {
        size_t q = p + 1;
        while (q < end && name_char(s[q])) ++q;
        if (q == p + 1 || !is_letter(s[p + 1])) {
          fail("& must be followed by the name of a variable", p);
          return;
        }
        token = tk_macro;
        saw_macro = true;
        pos = q < end && s[q] == '.' ? q + 1 : q;
        return;
      }
      case '!':
        token = tk_bang;
        return;
      case '#':
        token = tk_hash;
        return;
      case '$':
        token = tk_dollar;
        return;
      case '(':
        token = tk_open;
        return;
      case ')':
        token = tk_close;
        return;
      case '*':
        token = tk_star;
        return;
      case '+':
        token = tk_plus;
        return;
      case ',':
        token = tk_comma;
        return;
      case '-':
        token = tk_minus;
        return;
      case '/':
        token = tk_slash;
        return;
      case '@':
        token = tk_at;
        return;
      case '=':
        token = tk_relation;
        relation = rel_eq;
        return;
      case '<':
        token = tk_relation;
        relation = rel_lt;
        if (p + 1 < end && (s[p + 1] == '=' || s[p + 1] == '>')) {
          relation = s[p + 1] == '=' ? rel_le : rel_ne;
          pos = p + 2;
        }
        return;
      case '>':
        token = tk_relation;
        relation = rel_gt;
        if (p + 1 < end && s[p + 1] == '=') {
          relation = rel_ge;
          pos = p + 2;
        }
        return;
      case '.': {
        size_t q = p + 1;
        while (q < end && s[q] != ' ' && s[q] != '\t' && s[q] != '.') ++q;
        if (q < end && s[q] == '.') ++q;
        if (keyword_matches(p, q - p, ".NOT.")) {
          token = tk_not;
        } else if (keyword_matches(p, q - p, ".AND.")) {
          token = tk_and;
        } else if (keyword_matches(p, q - p, ".OR.")) {
          token = tk_or;
        } else if (q - p == 3 && s[q - 1] == '.' && std::strchr("TtYyFfNn", s[p + 1]) != nullptr) {
          // The dotted constants of the source language.
          token = std::strchr("TtYy", s[p + 1]) ? tk_true : tk_false;
        } else if (p + 1 < end && is_digit(s[p + 1])) {
          scan_number(p);
          return;
        } else {
          fail("unknown operator " + s.substr(p, q - p), p);
          return;
        }
        pos = q;
        return;
      }
      default:
        if (is_letter(c)) {
          scan_name(p);
        } else if (is_digit(c)) {
          scan_number(p);
        } else {
          // Not part of an expression: the command's own text goes on here.
          token = tk_end;
          pos = p;
        }
        return;
    }
  }

  void require(Token t, const char* what) {
    if (token != t) {
      fail(std::string(what) + " expected");
      return;
    }
    scan();
  }

  // A string literal: substituted at run time when it holds &name.
  void literal(size_t start, size_t len) {
    if (has_macro(s, start, start + len))
      emit_macro_text(s, start, start + len, em);
    else
      em.text(s.substr(start, len));
  }

  void primary() {
    switch (token) {
      case tk_plus:
        scan();
        factor();
        return;
      case tk_minus:
        scan();
        factor();
        em.op(opc_function, fn_negate);
        return;
      case tk_number: {
        std::string lit = s.substr(text_start, text_len);
        if (lit.find('.') != lit.rfind('.')) {
          fail("bad number " + lit);
          return;
        }
        if (!em.number(lit)) fail("number with too many digits: " + lit);
        scan();
        return;
      }
      case tk_true:
      case tk_false:
        em.op(opc_short_literal, token == tk_true ? short_true : short_false);
        scan();
        return;
      case tk_string:
        literal(text_start, text_len);
        scan();
        return;
      case tk_name:
        em.text(upper_name(text_start, text_len));
        em.op(opc_push_name, prefix);
        scan();
        return;
      case tk_macro:
        // Compiled as a whole below; any placeholder keeps the stack count.
        em.op(opc_short_literal, 0);
        scan();
        return;
      case tk_open:
        scan();
        expression();
        require(tk_close, ")");
        return;
      default:
        fail(token == tk_end ? "operand expected" : "unexpected " + current_text());
        return;
    }
  }

  std::string current_text() const {
    size_t q = pos > token_start ? pos : token_start + 1;
    return s.substr(token_start, q - token_start);
  }

  std::string upper_name(size_t start, size_t len) const {
    std::string n = s.substr(start, len);
    for (char& c : n) c = up(c);
    return n;
  }

  void function_call(Token t, int fn) {
    size_t at = token_start;
    scan();
    require(tk_open, "(");
    if (failed) return;
    int count = 0;
    for (;;) {
      expression();
      ++count;
      if (failed || token != tk_comma) break;
      scan();
    }
    require(tk_close, ")");
    if (failed) return;
    switch (t) {
      case tk_str:
      case tk_dollar:
        if (count == 2)
          em.op(opc_integer_literal, t == tk_str ? str_default_decimals : substr_default_length);
        else if (count != 3)
          fail("wrong number of arguments", at);
        em.op(t == tk_str ? opc_str : opc_substring, 0);
        return;
      case tk_at:
        if (count != 2) fail("wrong number of arguments", at);
        em.op(opc_binary, bin_position);
        return;
      default:
        if (count != 1) fail("wrong number of arguments", at);
        if (t == tk_peek)
          em.op(opc_peek, 0);
        else
          em.op(opc_function, t == tk_bang ? fn_upper : fn);
        return;
    }
  }

  void factor() {
    if (nesting >= 256) {
      fail("expression nested too deeply");
      return;
    }
    ++nesting;
    Token t = token;
    if (t == tk_dollar && dollar >= 0 && !open_follows()) {
      em.op(opc_at_position, dollar);
      scan();
      --nesting;
      return;
    }
    switch (t) {
      case tk_bang:
      case tk_at:
      case tk_dollar:
      case tk_str:
      case tk_peek:
      case tk_function:
        function_call(t, function);
        break;
      case tk_eof:
        em.op(opc_eof, 0);
        scan();
        break;
      case tk_hash:
        em.op(opc_record_number, 0);
        scan();
        break;
      case tk_star:
        em.op(opc_deleted_mark, 0);
        scan();
        break;
      case tk_date:
      case tk_inkey:
      case tk_time:
        em.op(t == tk_date ? opc_date : t == tk_inkey ? opc_inkey : opc_time, 0);
        scan();
        require(tk_open, "(");
        require(tk_close, ")");
        break;
      default:
        primary();
        break;
    }
    --nesting;
  }

  void term() {
    factor();
    while (token == tk_star || token == tk_slash) {
      int op = token == tk_star ? bin_multiply : bin_divide;
      scan();
      factor();
      em.op(opc_binary, op);
    }
  }

  void sum() {
    term();
    while (token == tk_plus || token == tk_minus) {
      int op = token == tk_plus ? bin_add : bin_subtract;
      scan();
      term();
      em.op(opc_binary, op);
    }
  }

  void relation_level() {
    sum();
    while (token == tk_relation || token == tk_hash || token == tk_dollar) {
      int op = token == tk_dollar ? bin_contained
               : token == tk_hash ? bin_compare + rel_ne
                                  : bin_compare + relation;
      scan();
      sum();
      em.op(opc_binary, op);
    }
  }

  void not_term() {
    if (token != tk_not) {
      relation_level();
      return;
    }
    scan();
    relation_level();
    em.op(opc_function, fn_not);
  }

  void and_term() {
    not_term();
    while (token == tk_and) {
      scan();
      not_term();
      em.op(opc_binary, bin_and);
    }
  }

  void expression() {
    and_term();
    while (token == tk_or) {
      scan();
      and_term();
      em.op(opc_binary, bin_or);
    }
  }
};

}  // namespace

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_';
}

bool name_start(char c) {
  return is_letter(c);
}

bool has_macro(const std::string& text, size_t from, size_t to) {
  for (size_t i = from; i + 1 < to; ++i)
    if (text[i] == '&' && is_letter(text[i + 1])) return true;
  return false;
}

void emit_macro_text(const std::string& text, size_t from, size_t to, Emitter& em) {
  int pieces = 0;
  auto join = [&] {
    if (++pieces > 1) em.op(opc_binary, bin_add);
  };
  std::string run;
  size_t i = from;
  while (i < to) {
    if (text[i] == '&' && i + 1 < to && is_letter(text[i + 1])) {
      if (!run.empty()) {
        em.text(run);
        join();
        run.clear();
      }
      size_t q = i + 1;
      while (q < to && name_char(text[q])) ++q;
      bool dot = q < to && text[q] == '.';
      em.text(text.substr(i + 1, q - i - 1));
      em.op(opc_macro_name, dot ? 1 : 0);
      join();
      i = dot ? q + 1 : q;
      continue;
    }
    run += text[i++];
  }
  if (!run.empty() || pieces == 0) {
    em.text(run);
    join();
  }
}

ExprResult compile_expression(const std::string& text, size_t& pos, Emitter& em, int dollar) {
  size_t mark = em.out.size(), count = em.instructions;
  Compiler c(text, em, pos);
  c.dollar = dollar;
  c.scan();
  size_t start = c.token_start;
  c.expression();
  ExprResult r;
  if (c.failed) {
    r.ok = false;
    r.error_pos = c.fail_pos;
    r.message = c.message;
    return r;
  }
  size_t stop = c.token_start;
  if (c.saw_macro) {
    // The text is substituted first and then read: the whole expression is
    // joined at run time and compiled by the run-time compiler.
    em.out.resize(mark);
    em.instructions = count;
    size_t last = stop;
    while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    emit_macro_text(text, start, last, em);
    em.op(opc_macro_expression, 0);
  }
  pos = stop;
  return r;
}
