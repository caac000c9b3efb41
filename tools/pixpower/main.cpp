#include <iostream>
#include <string>
#include <vector>

#include "tools/pixpower/cli.h"

int main(int argc, char** argv) {
    return pixpower::runPixpower(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
