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

}  // namespace platform
