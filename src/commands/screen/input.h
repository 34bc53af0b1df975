// Line input as ACCEPT reads it, for the dialogues of the full-screen
// commands (CREATE, MODIFY STRUCTURE, REPORT).
#pragma once

// Reads one line of at most 254 characters, echoed through the output
// devices; Enter ends it (a carriage return is echoed, no line feed). The
// text stays valid until the next line is read.
const char* read_input_line();
