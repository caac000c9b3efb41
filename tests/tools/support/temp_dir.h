#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The whole of a file, as bytes.
inline std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a reader gave: the image, or the reason of the Failure it threw.
struct Decoded {
    bool ok;
    RgbaImage image;
    std::string error;
};
template <typename Read>
Decoded attempt(Read read) {
    try {
        return Decoded{true, read(), ""};
    } catch (const Failure& failure) {
        return Decoded{false, RgbaImage(), failure.reason()};
    }
}

// A directory of its own for one test, in the temporary directory (TMPDIR where set),
// removed afterwards.
class TempDir {
public:
    TempDir() {
        const std::string pattern = (std::filesystem::temp_directory_path() / "pixpower-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed in " << pattern;
        path_ = name.data();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace pixpower
