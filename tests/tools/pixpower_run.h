#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/cli/cli.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The whole command line, as main() runs it (its hooks installed), with stderr not a terminal.
inline Outcome run(const std::vector<std::string>& args) {
    installProcessHooks();
    std::ostringstream out, err;
    const int status = runPixpower(args, Console{out, err, false});
    return Outcome{status, out.str(), err.str()};
}

// `pixpower timeline --format json ARGS...`, parsed, with its exit status checked.
inline nlohmann::json timelineJson(const std::vector<std::string>& args, int expectedStatus = 0) {
    std::vector<std::string> all = {"timeline", "--format", "json"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome r = run(all);
    EXPECT_EQ(r.status, expectedStatus) << r.err;
    return nlohmann::json::parse(r.out);
}

// Estimate records (json) without what says where their parameters came from, for
// comparing a saved calibration's figures with the same arguments given as flags.
inline nlohmann::json withoutCalibrationSource(nlohmann::json records) {
    for (nlohmann::json& r : records) {
        r.erase("calibration");
        if (r.contains("parameters")) r["parameters"].erase("calibrated_levels");
    }
    return records;
}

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
