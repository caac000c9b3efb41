#pragma once

// What the studies (programs kept apart from the suites, run on real-world screens) share:
// their folders from the command line, and keeping a trial's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/tools/support/pixpower_run.h"

namespace pixpower {

struct StudyFolders {
    std::string screens;  // screens of one size (scripts/real_world_screens makes them)
    std::string keep;     // where each trial's files are kept; empty: nowhere
};

inline StudyFolders& studyFolders() {
    static StudyFolders folders;
    return folders;
}

// The trial's folder copied to KEEP-DIR/name, where one was given.
inline void keepTrial(const TempDir& dir, const std::string& name) {
    if (studyFolders().keep.empty()) return;
    const std::filesystem::path to = std::filesystem::path(studyFolders().keep) / name;
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    std::filesystem::copy(dir.path(), to, std::filesystem::copy_options::recursive);
}

//   PROGRAM SCREENS-DIR [KEEP-DIR]
inline int studyMain(int argc, char** argv, const char* program) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::cerr << "usage: " << program << " SCREENS-DIR [KEEP-DIR]\n";
        return 2;
    }
    studyFolders().screens = argv[1];
    if (argc > 2) studyFolders().keep = argv[2];
    return RUN_ALL_TESTS();
}

}  // namespace pixpower
