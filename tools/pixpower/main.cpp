/*
 * Installs the process hooks first, then runs the arguments after the program's name and exits
 * with what runPixpower returns.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/pixpower/cli/cli.h"

int main(int argc, char** argv) {
    pixpower::installProcessHooks();
    const pixpower::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    return pixpower::runPixpower(std::vector<std::string>(argv + 1, argv + argc), console);
}
