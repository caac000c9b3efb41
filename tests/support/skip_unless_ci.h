#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// For a test that needs what a build machine may lack (private mount namespaces, a build
// tree another user can reach): skips with the one-line reason, except under CI (CI=true),
// where the machine is meant to have it and a skip would hide a failure.
inline bool zelolunUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

#define ZELOLUN_SKIP_UNLESS_CI(reason)                                         \
    do {                                                                       \
        if (zelolunUnderCi()) FAIL() << "missing under CI: " << (reason);      \
        GTEST_SKIP() << (reason);                                              \
    } while (0)
