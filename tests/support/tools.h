// The tools a GoogleTest case needs besides the build, found at configure
// time: each is a path, empty where the tool was not found.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// True under CELLGARTH_NO_SKIPS=1, which scripts/test sets: everything is
// installed there, so a missing tool is a failure, not a skip.
inline bool SkipsForbidden()
{
    const char* value = std::getenv("CELLGARTH_NO_SKIPS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Skips the test, saying which tool it lacks, when path is empty; fails it
// instead where no skip is allowed. A macro, since both must return from the
// test's own function.
#define SKIP_WITHOUT_TOOL(path, name)                                                                                  \
    do {                                                                                                               \
        if (*(path) == '\0') {                                                                                         \
            if (SkipsForbidden()) FAIL() << "no " name ", and CELLGARTH_NO_SKIPS=1 allows no skip";                    \
            GTEST_SKIP() << "skipped: no " name;                                                                       \
        }                                                                                                              \
    } while (false)
