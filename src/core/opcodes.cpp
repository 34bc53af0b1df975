/*
 * Builds the opcode table by expanding the OPCODE entries of opcodes.def once per slot, and checks
 * at compile time that they run 0 to 127. Mnemonic lookup scans the table case-insensitively.
 */
#include "core/opcodes.h"

#include <strings.h>

namespace {
// Each slot must be declared exactly once and in order.
constexpr int count_opcodes() {
  int n = 0;
// A slot out of order makes the count -1, so the static_assert fails.
#define OPCODE(num, mnem, handler, kind, meaning) \
  if (num != n) return -1;                        \
  ++n;
#include "core/opcodes.def"
#undef OPCODE
  return n;
}
static_assert(count_opcodes() == 128, "opcodes.def must list slots 0 to 127 in order");
}  // namespace

const OpcodeInfo opcode_table[128] = {
#define OPCODE(num, mnem, handler, kind, meaning) {#mnem, OperandKind::kind, meaning, #handler},
#include "core/opcodes.def"
#undef OPCODE
};

int opcode_by_mnemonic(const char* mnemonic) {
  for (int i = 0; i < 128; ++i)
    if (strcasecmp(opcode_table[i].mnemonic, mnemonic) == 0) return i;
  return -1;
}
