#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pixpower/cli.h"

namespace pixpower {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The whole command line, as main() runs it, with stderr not a terminal.
inline Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runPixpower(args, Console{out, err, false});
    return Outcome{status, out.str(), err.str()};
}

// A directory of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/pixpower-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace pixpower
