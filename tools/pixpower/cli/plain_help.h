#pragma once

#include <CLI/CLI.hpp>

namespace pixpower {

// --help and the manual without the option parser's own tags: each option's value named in
// one plain word ("NUMBER", "FILE", "0-255") rather than its type and every check on it
// ("FLOAT:NUMBER", "INT:INT in [0 - 255]"), and no "Excludes:" glued to the flag (the
// description says what goes with what). For `app` and its subcommands, once every option
// is defined.
void plainHelp(CLI::App& app);

}  // namespace pixpower
