// The operand of a record-line instruction, declared once for the run-time
// and for the compiler.
#pragma once

// The operand of opcode 10 (a record line): a plain one, one of a paging
// DISPLAY, or the start of a paging DISPLAY (the line count starts again).
enum RecordLineForm { line_plain = 0, line_paging = 1, line_paging_start = 2 };
