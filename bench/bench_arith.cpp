// Times the decimal operations as the interpreter drives them: constants and
// variables are pushed onto the value stack, opcode 16 pops them and pushes
// the result, and a store pops it into a variable's fixed buffer.
//
// The computation (the same one bench_arith.py gives to bc and to Python's
// decimal module):
//
//   a = 1234567.89; b = 98765.4321; s = 0
//   repeat n times:
//     a = a + 0.07
//     s = s + (a * b) / 3.1415926 - a      (quotient truncated to 7 decimals)
//   print s
//
// Operands have 9 to 27 digits; five operations per round.
//
// Usage: bench_arith ROUNDS   prints the loop's processor time in seconds and s.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

// A variable's value: type byte, data and terminator, at most 132 bytes for a
// number.
struct Slot {
  uint8_t bytes[160];
  int length = 0;
};

// Pops the top value into a slot.
void store(Slot& slot) {
  int pos = pop_value();
  int len = static_cast<int>(std::strlen(value_text(pos)));
  std::memcpy(slot.bytes, vstack.area + pos - 1, static_cast<size_t>(len + 2));
  slot.length = len + 2;
}

// Pushes a variable's value, as the push of a name does once it has found it.
void push_slot(const Slot& slot) {
  if (vstack.top + slot.length >= vstack.low_limit) value_stack_full();
  std::memcpy(vstack.area + vstack.top + 1, slot.bytes, static_cast<size_t>(slot.length));
  vstack.top += slot.length;
}

// A numeric constant image as the program's text file holds one: 0x40 + d,
// header 1, digits, terminator.
struct Constant {
  uint8_t image[40];
  explicit Constant(const char* text) {
    const char* point = std::strchr(text, '.');
    int ints = point ? static_cast<int>(point - text) : static_cast<int>(std::strlen(text));
    int dec = point ? static_cast<int>(std::strlen(point + 1)) : 0;
    while (ints > 0 && *text == '0') {
      ++text;
      --ints;
    }
    int k = 0;
    image[k++] = static_cast<uint8_t>(0x40 + dec);
    image[k++] = static_cast<uint8_t>(0x80 + ints);
    for (const char* p = text; *p; ++p)
      if (*p != '.') image[k++] = static_cast<uint8_t>(*p);
    image[k] = 0;
  }
};

void binop(uint16_t operand) {
  interp.operand = operand;
  op_binary();
}

}  // namespace

int main(int argc, char** argv) {
  long rounds = argc > 1 ? std::atol(argv[1]) : 200000;
  reset_value_stack();
  const Constant a0("1234567.89"), b0("98765.4321"), step("0.07"), divisor("3.1415926");
  Slot a, b, s;
  push_constant(a0.image);
  store(a);
  push_constant(b0.image);
  store(b);
  push_integer(0);
  store(s);
  try {
    std::timespec start, end;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (long i = 0; i < rounds; ++i) {
      push_slot(a);
      push_constant(step.image);
      binop(33);  // a + 0.07
      store(a);
      push_slot(a);
      push_slot(b);
      binop(34);  // a * b
      push_constant(divisor.image);
      binop(35);  // / 3.1415926
      push_slot(s);
      binop(33);  // + s
      push_slot(a);
      binop(32);  // - a
      store(s);
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    double took =
        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
    push_slot(s);
    vstack.operand_a = pop_value();
    char text[number_text_size];
    number_text(text);
    std::printf("%.6f %s\n", took, text);
  } catch (const NumberedError& e) {
    std::fprintf(stderr, "error %d%s\n", e.number, e.text.c_str());
    return 1;
  }
  return 0;
}
