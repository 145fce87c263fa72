#pragma once

#include <cstddef>
#include <cstdint>

// Share of a block's energy that lies at one frequency (0..1). A pure tone at
// the frequency gives close to 1, silence and other tones close to 0.
double yToneShare(const int16_t *samples, size_t count, double frequency, int sampleRate);
// Root-mean-square level of a block, in sample units.
double yRms(const int16_t *samples, size_t count);
