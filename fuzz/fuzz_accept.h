#pragma once

// A target calls fuzzAccepted() once its parser has taken the input in full.
// The corpus replay counts the calls so that a parser refusing everything fails
// on its good seeds; under libFuzzer nothing defines the hook and it is skipped.
extern "C" __attribute__((weak)) void yFuzzAccepted();

inline void fuzzAccepted()
{
    if (yFuzzAccepted)
        yFuzzAccepted();
}
