// pixpower-reference OUTDIR: writes pixpower.1 and the bash completion (pixpower) from
// the commands' own definitions, for the install and the package.
#include <fstream>
#include <iostream>

#include "tools/pixpower/cli/command_reference.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pixpower-reference OUTDIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    std::ofstream(dir + "/pixpower.1") << pixpower::manualPage(PIXPOWER_VERSION);
    std::ofstream(dir + "/pixpower.bash-completion") << pixpower::bashCompletion();
    std::ifstream check1(dir + "/pixpower.1"), check2(dir + "/pixpower.bash-completion");
    return check1 && check2 ? 0 : 1;
}
