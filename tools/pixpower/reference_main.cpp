// pixpower-reference OUTDIR: writes pixpower.1 and the bash completion (pixpower) from
// the commands' own definitions, for the install and the package.
#include <iostream>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/cli/command_reference.h"
#include "tools/pixpower/records/whole_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pixpower-reference OUTDIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    // Each written whole, every write checked: a full disk fails the build step.
    try {
        pixpower::writeWholeFile(dir + "/pixpower.1", pixpower::manualPage(PIXPOWER_VERSION));
        pixpower::writeWholeFile(dir + "/pixpower.bash-completion", pixpower::bashCompletion());
    } catch (const pixpower::Failure& failure) {
        std::cerr << "pixpower-reference: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
