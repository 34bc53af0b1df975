// Running what the run-time compiler made of a text (macros, INPUT): its
// code calls the command handlers, so it runs here, above them.
#pragma once

// Runs the compiled code, leaving one value on the value stack. The
// interpreter's opcode, operand and next_step are as they were afterwards.
void run_compiled();
