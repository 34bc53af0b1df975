/*
 * Compiles one expression of a source line into emitter instructions, with the shared grammar
 * parser calling back into EmitterSink for each operator, literal, name and number it recognises.
 * compile_expression records the emitter's mark, runs the parser from POS and, on a fault, turns
 * the scanner's fault kind and span into a message through fault_message. When the parser reports
 * a macro, everything emitted since the mark is dropped. In its place come the expression's own
 * text, built by emit_macro_text, and a MACRO instruction, so that the expression is read only
 * after substitution. has_macro and emit_macro_text also serve string literals that hold &name.
 */
#include "expr.h"

#include "source.h"
#include "values/expression_grammar.h"
#include "values/operator_codes.h"

namespace {

using grammar::Fault;

// Writes the code in the assembler's syntax through the emitter.
struct EmitterSink {
  // The whole source text; every start and length the parser hands to the sink is an offset into
  // it.
  const std::string& s;
  Emitter& em;
  // Set by number() just before it returns false, and read back by fault_message when the fault is
  // Fault::bad_number.
  std::string number_fault;

  void op(int opcode, int operand) { em.op(static_cast<Opcode>(opcode), operand); }

  // A string literal: substituted at run time when it holds &name.
  void text(int start, int len) {
    size_t from = static_cast<size_t>(start), to = from + static_cast<size_t>(len);
    if (has_macro(s, from, to))
      emit_macro_text(s, from, to, em);
    else
      em.text(s.substr(from, to - from));
  }

  // Names are stored in upper case, as the run-time looks them up.
  void name(int start, int len, int prefix) {
    em.text(upper(s.substr(static_cast<size_t>(start), static_cast<size_t>(len))));
    em.op(opcode_PUSHNAME, prefix);
  }

  bool number(int start, int len) {
    std::string lit = s.substr(static_cast<size_t>(start), static_cast<size_t>(len));
    // The first and last dot differ only when there are two or more: for "1.2.3" find gives 1 and
    // rfind gives 3, while with no dot both are npos and compare equal.
    if (lit.find('.') != lit.rfind('.')) {
      number_fault = "bad number " + lit;
      return false;
    }
    // A false return from the emitter is the only case reported as too many digits.
    if (em.number(lit)) return true;
    number_fault = "number with too many digits: " + lit;
    return false;
  }
};

std::string fault_message(const grammar::Scanner& sc, const EmitterSink& sink) {
  std::string at = sink.s.substr(static_cast<size_t>(sc.fault_pos),
                                 static_cast<size_t>(sc.fault_end - sc.fault_pos));
  switch (sc.fault) {
    case Fault::unknown_operator:
      return "unknown operator " + at;
    case Fault::unclosed_text:
      // A "[" text is closed by "]"; any other opening quote is closed by the same character.
      return std::string("text without its closing ") + (at == "[" ? "]" : at);
    case Fault::prefix_without_name:
      return "a name must follow its prefix";
    case Fault::bad_macro:
      return "& must be followed by the name of a variable";
    case Fault::close_expected:
      return ") expected";
    case Fault::open_expected:
      return "( expected";
    case Fault::argument_count:
      return "wrong number of arguments";
    case Fault::too_deep:
      return "expression nested too deeply";
    case Fault::bad_number:
      return sink.number_fault;
    default:
      // Any other fault is reported as a missing operand when it lies at the end of the text or at
      // an unrecognised token, and otherwise as the unexpected token itself.
      return sc.fault_token == grammar::tk_end || sc.fault_token == grammar::tk_other
                 ? "operand expected"
                 : "unexpected " + at;
  }
}

}  // namespace

bool name_char(char c) {
  return grammar::is_name_char(static_cast<uint8_t>(c), true);
}

bool name_start(char c) {
  return grammar::is_letter(static_cast<uint8_t>(c));
}

bool has_macro(const std::string& text, size_t from, size_t to) {
  // The bound i + 1 < to keeps the letter after "&" inside the range, so a trailing "&" is not a
  // macro.
  for (size_t i = from; i + 1 < to; ++i)
    if (text[i] == '&' && name_start(text[i + 1])) return true;
  return false;
}

void emit_macro_text(const std::string& text, size_t from, size_t to, Emitter& em) {
  int pieces = 0;
  auto join = [&] {
    // The first piece is left on the stack alone; each later piece adds a "+" with the value
    // before it, so "A&X.B" gives the pieces "A", X and "B" and two additions.
    if (++pieces > 1) em.op(opcode_BINOP, binary_add);
  };
  std::string run;
  size_t i = from;
  while (i < to) {
    if (text[i] == '&' && i + 1 < to && name_start(text[i + 1])) {
      if (!run.empty()) {
        em.text(run);
        join();
        run.clear();
      }
      size_t q = i + 1;
      while (q < to && name_char(text[q])) ++q;
      bool dot = q < to && text[q] == '.';
      em.text(text.substr(i + 1, q - i - 1));
      em.op(opcode_MACRONAME, dot ? 1 : 0);
      join();
      // The dot that ends a macro name is skipped, so it never appears in the joined text.
      i = dot ? q + 1 : q;
      continue;
    }
    run += text[i++];
  }
  // With no pieces at all the empty run is still pushed, so the value on the stack is always
  // exactly one.
  if (!run.empty() || pieces == 0) {
    em.text(run);
    join();
  }
}

ExprResult compile_expression(const std::string& text, size_t& pos, Emitter& em, int dollar) {
  // Taken before anything is emitted, so that a macro expression can discard all of its direct
  // code.
  size_t mark = em.mark();
  grammar::Scanner sc;
  sc.s = text.c_str();
  sc.end = static_cast<int>(text.size());
  sc.pos = static_cast<int>(pos);
  sc.source_forms = true;
  EmitterSink sink{text, em, {}};
  grammar::Parser<EmitterSink> parser(sc, sink);
  parser.dollar = dollar;
  // The first token is scanned before start is read, so start lies past any leading blanks.
  sc.scan();
  size_t start = static_cast<size_t>(sc.token_start);
  parser.expression();
  ExprResult r;
  if (parser.failed()) {
    r.ok = false;
    r.error_pos = static_cast<size_t>(sc.fault_pos);
    r.message = fault_message(sc, sink);
    return r;
  }
  // The start of the first token that could not continue the expression, which is also where POS
  // is left.
  size_t stop = static_cast<size_t>(sc.token_start);
  if (parser.saw_macro) {
    // The text is substituted first and then read: the whole expression is
    // joined at run time and compiled by the run-time compiler.
    em.drop(mark);
    size_t last = stop;
    while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    emit_macro_text(text, start, last, em);
    em.op(opcode_MACRO, 0);
  }
  pos = stop;
  return r;
}
