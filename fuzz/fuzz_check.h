#pragma once
// What every target checks with: a property that does not hold stops the
// run with its place, so that libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

#define REQUIRE(condition)                                                                        \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
