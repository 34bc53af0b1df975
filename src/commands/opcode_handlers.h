// The handler of each command opcode: the dispatch table of the loop, of a
// compiled macro and of the abort's CLEAR. The names and operand kinds of the
// opcodes, which the tools share, are in core/opcodes.h.
#pragma once

#include "core/opcodes.h"

using Handler = void (*)();

// Indexed by opcode 0 to 127.
extern const Handler opcode_handlers[opcode_count];

// Every handler named in opcodes.def.
#define OPCODE(num, mnem, handler, kind, meaning) void handler();
#include "core/opcodes.def"
#undef OPCODE
