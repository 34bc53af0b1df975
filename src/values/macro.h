// Macro substitution used outside the macro instructions themselves.
#pragma once

// The end-of-text substitution of character joining: when the top value's
// text ends with "&" and a character variable's name (at most 10
// characters), replaces them by the variable's text and reports true;
// otherwise leaves the value alone and reports false.
bool substitute_at_end();
