// The opcode table: slot n describes command opcode n (its mnemonic, operand
// kind and meaning). The handlers that carry the commands out are a table of
// their own, above every subsystem (commands/opcode_handlers.h).
#pragma once

#include <cstdint>

enum class OperandKind : uint8_t { none, value, relative };

struct OpcodeInfo {
  const char* mnemonic;
  OperandKind kind;
  const char* meaning;
  const char* handler_name;  // the handler's function name, for the reference
};

// The command opcodes by mnemonic (opcode_JOINSET is 0, opcode_INT 127), for
// every place in the code and the tests that names an opcode.
enum Opcode : uint8_t {
#define OPCODE(num, mnem, handler, kind, meaning) opcode_##mnem = num,
#include "core/opcodes.def"
#undef OPCODE
};
inline constexpr int opcode_count = 128;

// Indexed by opcode 0 to 127.
extern const OpcodeInfo opcode_table[128];

// Opcode of a mnemonic (case-insensitive), or -1.
int opcode_by_mnemonic(const char* mnemonic);
