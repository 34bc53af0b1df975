// The headless console: the screen is a model in memory and keys come from a
// key script. Used with --keys and whenever standard input or output is not a
// terminal, so that runs are reproducible byte for byte.
#pragma once

#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"

namespace platform {

std::unique_ptr<Console> make_headless_console(std::vector<ScriptKey> keys);

// The same with the key script read from fd as it arrives (a pipe, a
// terminal without cursor addressing read a line at a time): the program
// runs and shows its output before the script is complete. A waiting read
// waits for more of the script; a poll takes what has arrived. The end of
// the script is the end of input (one Ctrl-D on a terminal). A malformed
// part is reported on standard error and ends the script there.
std::unique_ptr<Console> make_streaming_headless_console(int fd);

// The length of the longest prefix of text that holds whole keys: a "{...}"
// name or a CR that may start a CR LF cut off at the end is left for later.
size_t complete_key_prefix(const std::string& text);

}  // namespace platform
