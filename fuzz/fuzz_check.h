// Checks of the fuzz targets: a failed one prints the expression and aborts, so libFuzzer keeps the input.
#pragma once
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(expr)                                                                                     \
    do {                                                                                                     \
        if (!(expr)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #expr);                    \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
