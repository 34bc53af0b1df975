// Macros: "&" followed by a variable name whose text takes the place of the
// name, in expressions (opcode 55), in text (opcode 125) and at the end of a
// joined string.
#pragma once

// A chain of end-of-text substitutions longer than this is taken as a macro
// that refers to itself (a variable whose value ends with "&" and its own
// name would otherwise be expanded for ever).
inline constexpr int macro_substitution_limit = 1000;

// Looks in the top value's text for the last "&"; when at most 10 characters
// follow it and they (upper-cased) name a variable, replaces the "&" and the
// name by the variable's value and returns true. The joining operator calls
// it until it returns false. Error 9 when the variable is not a character
// string; error err_macro_loop after macro_substitution_limit substitutions
// in a row.
bool substitute_at_end();
