/*
 * Fills the opcode dispatch table from opcodes.def, one handler per OPCODE entry.
 */
#include "commands/opcode_handlers.h"

// A handler's index is its entry's position in opcodes.def; the num argument is not used.
const Handler opcode_handlers[opcode_count] = {
#define OPCODE(num, mnem, handler, kind, meaning) handler,
#include "core/opcodes.def"
#undef OPCODE
};
