// The tests' own vowel scoring, written from the recogniser's rules and
// independent of its code: a double-precision DFT computed term by term,
// the template table copied here, and the scores of the six vowels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vowel_oracle {

constexpr size_t kWindow = 512;

const char* const kNames[] = {"U", "I", "O", "E", "A", "Y", "UNKNOWN", "SILENCE"};

struct BAND {
    double low, high, weight;
    int vowel;
};
const BAND kBands[] = {
    {800, 1200, 1.0, 4}, {200, 400, 0.8, 0},   {700, 800, 0.7, 0},   {200, 400, 0.8, 1},
    {3000, 3500, 0.7, 1}, {400, 600, 1.0, 2},  {1400, 1600, 1.0, 2}, {400, 600, 1.2, 3},
    {2200, 2600, 1.1, 3}, {200, 400, 0.8, 5},  {1600, 1800, 0.7, 5},
};

// Re X[m] of a 512-sample window, unnormalised.
inline double RealPart(const std::vector<double>& window, int m)
{
    double sum = 0.0;
    for (size_t n = 0; n < window.size(); ++n)
        sum += window[n] * std::cos(2.0 * M_PI * double(m) * double(n) / double(window.size()));
    return sum;
}

struct SCORES {
    double score[6] = {};
    int best = 0;
    // Whether the best score is ahead of every other by more than the
    // rounding of two different summations could move it.
    bool clear = true;
};

inline SCORES Score(const std::vector<double>& window)
{
    SCORES s;
    double scale = 1.0;
    for (const BAND& band : kBands) {
        double value = 0.0;
        for (int k = int(band.low / 172.0); k < int(band.high / 172.0); ++k)
            value += RealPart(window, 2 * k);
        s.score[band.vowel] += band.weight * value;
        scale += std::fabs(band.weight * value);
    }
    for (int v = 1; v < 6; ++v)
        if (s.score[v] > s.score[s.best])
            s.best = v;
    for (int v = 0; v < 6; ++v)
        if (v != s.best && std::fabs(s.score[s.best] - s.score[v]) < 1e-9 * scale)
            s.clear = false;
    return s;
}

// Peak-to-peak amplitude as the recogniser measures it.
inline double Amplitude(const std::vector<double>& window)
{
    double largest = 0.0, smallest = 0.0;
    for (double x : window) {
        largest = std::max(largest, x);
        smallest = std::min(smallest, x);
    }
    return largest - smallest;
}

} // namespace vowel_oracle
