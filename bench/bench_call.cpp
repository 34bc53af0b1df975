// The cost of CALL around a machine routine: an empty routine (retf alone),
// and a routine of 1,001 instructions (mov cx,999 / l: loop l / retf) against
// the cost of its instructions, taken from the same loop run 60,000 times.
// Not a test.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "commands/machine/user_memory.h"

namespace {

constexpr uint16_t at = 1000;

void put_loop(uint16_t count) {
  const uint8_t code[] = {
      0xB9, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0xE2, 0xFE, 0xCB};
  std::memcpy(user_memory.bytes + at, code, sizeof code);
}

// Microseconds per CALL of what lies at `at`.
double per_call(int calls) {
  user_memory.call_address = at;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    user_memory.call_block[0] = 0xFF;
    call_routine();
  }
  std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / calls;
}

double best_of(int rounds, int calls) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    double t = per_call(calls);
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  reset_user_memory();
  constexpr int calls = 20000;
  user_memory.bytes[at] = 0xCB;  // retf
  double empty = best_of(5, calls);
  put_loop(999);  // 1,001 instructions
  double thousand = best_of(5, calls);
  put_loop(60000);  // 60,002 instructions
  double per_instruction = (best_of(3, calls / 100) - empty) / 60001;
  double overhead = thousand - 1001 * per_instruction;
  std::printf("empty routine %.3f us, 1,001 instructions %.3f us, %.1f ns per instruction\n", empty,
              thousand, per_instruction * 1000);
  std::printf("RESULT\tCALL of an empty routine (RETF alone)\t%.3f\t-\t-\tus\n", empty);
  std::printf(
      "RESULT\tCALL of a 1,001-instruction routine, beyond its instructions\t%.3f\t-\t-\tus\n",
      overhead);
  std::printf("RESULT\tone emulated 8086 instruction\t%.1f\t-\t-\tns\n", per_instruction * 1000);
  return 0;
}
