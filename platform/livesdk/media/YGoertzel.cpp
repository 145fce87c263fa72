#include "YGoertzel.h"

#include <algorithm>
#include <cmath>

double yToneShare(const int16_t *samples, size_t count, double frequency, int sampleRate)
{
    if (count == 0)
        return 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    if (energy <= 0.0)
        return 0.0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A full-scale sine of N samples puts N^2/4 * A^2 into the bin and N/2 * A^2
    // into the energy sum: the ratio below is 1 for a pure tone.
    return std::min(1.0, 2.0 * power / (double(count) * energy));
}

double yRms(const int16_t *samples, size_t count)
{
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}
