#include "values/compiler.h"

#include <cstring>

#include "core/opcodes.h"
#include "core/run_state.h"
#include "platform/ascii.h"
#include "values/expression_grammar.h"
#include "values/operator_codes.h"
#include "values/stack.h"

MacroCompiler macro_compiler;

namespace {

MacroCompiler& mc = macro_compiler;

// Address form 1 (push a constant) with an offset below 64 K.
constexpr int opcode_constant = address_form_opcode(form_constant, 0);

// Writes the instructions into mc.code and the constants into
// mc.constants. Running out of either room fails the compilation; nothing is
// written past them.
struct CodeSink {
  uint8_t at(int p) const { return static_cast<uint8_t>(mc.source[p]); }

  void op(int opcode, int operand) {
    if (mc.code_pos > compiled_code_size - 3) {
      mc.failed = true;
      return;
    }
    mc.code[mc.code_pos++] = static_cast<uint8_t>(opcode);
    mc.code[mc.code_pos++] = static_cast<uint8_t>(operand & 0xFF);
    mc.code[mc.code_pos++] = static_cast<uint8_t>((operand >> 8) & 0xFF);
  }

  // Emits the push of the next constant's offset; false when BYTES more
  // would not fit.
  bool reserve_constant(int bytes) {
    op(opcode_constant, mc.const_len);
    if (mc.const_len + bytes > compiled_constants_size) {
      mc.failed = true;
      return false;
    }
    return true;
  }

  void text(int start, int len) {
    uint8_t first = at(start), last = at(start + len - 1);
    if (len == 1 && first < 0x80) {
      op(opcode_SHORT, first);
      return;
    }
    if (len == 2 && last < 0x80) {
      op(opcode_SHORT, first << 8 | last);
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

  // The name as written, then opcode 6 with its prefix.
  void name(int start, int len, int prefix) {
    text(start, len);
    op(opcode_PUSHNAME, prefix);
  }

  // The image of a number: 0x40 + decimals, 0x80 + integer digits (0xC0 for
  // zero), the digits, 0x00. More than 63 integer or decimal digits cannot
  // be held by the internal form and fail.
  bool number(int start, int len) {
    int p = start, stop = start + len;
    while (p < stop && at(p) == '0') ++p;
    int int_start = p;
    while (p < stop && grammar::is_digit(at(p))) ++p;
    int ints = p - int_start;
    int dec_start = p, decs = 0;
    if (p < stop && at(p) == '.') {
      dec_start = ++p;
      while (p < stop && grammar::is_digit(at(p))) ++p;
      decs = p - dec_start;
    }
    if (p < stop || ints > 63 || decs > 63) return false;
    bool zero = true;
    for (int i = 0; i < ints; ++i) zero = zero && at(int_start + i) == '0';
    for (int i = 0; i < decs; ++i) zero = zero && at(dec_start + i) == '0';
    if (!reserve_constant(3 + ints + decs)) return true;
    uint8_t* out = mc.constants + mc.const_len;
    *out++ = static_cast<uint8_t>(0x40 + decs);
    *out++ = static_cast<uint8_t>(zero ? 0xC0 : 0x80 + ints);
    for (int i = 0; i < ints; ++i) *out++ = at(int_start + i);
    for (int i = 0; i < decs; ++i) *out++ = at(dec_start + i);
    *out++ = 0;
    mc.const_len = static_cast<int>(out - mc.constants);
    return true;
  }
};

}  // namespace

bool compile_expression(const char* text) {
  mc.source = text;
  mc.end = static_cast<int>(std::strlen(text));
  while (mc.end > 0 && (text[mc.end - 1] == ' ' || text[mc.end - 1] == '\t')) --mc.end;
  mc.code_pos = 0;
  mc.const_len = 0;
  mc.failed = false;
  grammar::Scanner scanner;
  scanner.s = text;
  scanner.end = mc.end;
  CodeSink sink;
  grammar::Parser<CodeSink> parser(scanner, sink);
  scanner.scan();
  parser.expression();
  sink.op(compiled_end_opcode, 0);
  if (parser.failed() || scanner.token_start < mc.end || scanner.token != grammar::tk_end)
    mc.failed = true;
  mc.source = nullptr;
  return mc.failed;
}
