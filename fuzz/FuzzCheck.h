#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the run on a broken expectation, which both libFuzzer and the corpus replay report as a
// finding.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
