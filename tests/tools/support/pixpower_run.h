#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/temp_dir.h"
#include "tools/pixpower/cli/cli.h"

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

}  // namespace pixpower
