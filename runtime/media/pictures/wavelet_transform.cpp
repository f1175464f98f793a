// The lifting works on a contiguous copy of the sequence, so rows and
// columns share one code path; the copy is also where the halves are
// gathered and spread again.
#include "runtime/media/pictures/wavelet_transform.h"

#include <vector>

namespace wavelet {
namespace {

constexpr float kAlpha = 1.586134342f;
constexpr float kBeta = 0.05298011854f;
constexpr float kGamma = 0.8829110762f;
constexpr float kDelta = 0.4435068522f;
// The same constants doubled, for the ends, where the sample beyond the
// sequence mirrors the one before it.
constexpr float kAlphaEnd = 3.1722686f;
constexpr float kBetaStart = 0.10596024f;
constexpr float kGammaEnd = 1.7658222f;
constexpr float kDeltaStart = 0.8870137f;
constexpr float kScale = 0.86986446f;

// x[2k+1] += factor x (x[2k] + x[2k+2]), the last one from x[n-2] alone.
void OddStep(float* x, size_t n, float factor, float endFactor)
{
    for (size_t i = 1; i + 1 < n; i += 2)
        x[i] += factor * (x[i - 1] + x[i + 1]);
    x[n - 1] += endFactor * x[n - 2];
}

// x[2k] += factor x (x[2k-1] + x[2k+1]), the first one from x[1] alone.
void EvenStep(float* x, size_t n, float factor, float startFactor)
{
    x[0] += startFactor * x[1];
    for (size_t i = 2; i < n; i += 2)
        x[i] += factor * (x[i - 1] + x[i + 1]);
}

}  // namespace

void Lift(float* samples, size_t count, size_t stride)
{
    if (count < 2)
        return;
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = samples[i * stride];
    OddStep(x.data(), count, -kAlpha, -kAlphaEnd);
    EvenStep(x.data(), count, -kBeta, -kBetaStart);
    OddStep(x.data(), count, kGamma, kGammaEnd);
    EvenStep(x.data(), count, kDelta, kDeltaStart);
    const size_t half = count / 2;
    for (size_t k = 0; k < half; ++k) {
        samples[k * stride] = x[2 * k] / kScale;
        samples[(half + k) * stride] = x[2 * k + 1] * kScale;
    }
}

void Unlift(float* samples, size_t count, size_t stride)
{
    if (count < 2)
        return;
    std::vector<float> x(count);
    const size_t half = count / 2;
    for (size_t k = 0; k < half; ++k) {
        x[2 * k] = samples[k * stride] * kScale;
        x[2 * k + 1] = samples[(half + k) * stride] / kScale;
    }
    EvenStep(x.data(), count, -kDelta, -kDeltaStart);
    OddStep(x.data(), count, -kGamma, -kGammaEnd);
    EvenStep(x.data(), count, kBeta, kBetaStart);
    OddStep(x.data(), count, kAlpha, kAlphaEnd);
    for (size_t i = 0; i < count; ++i)
        samples[i * stride] = x[i];
}

void Forward(float* plane, size_t width, size_t height, int levels)
{
    // An empty plane (a picture of no rows or no columns) has no samples,
    // and no buffer to step through.
    if (width == 0 || height == 0)
        return;
    size_t w = width, h = height;
    for (int level = 0; level < levels; ++level, w /= 2, h /= 2) {
        for (size_t y = 0; y < h; ++y)
            Lift(plane + y * width, w, 1);
        for (size_t x = 0; x < w; ++x)
            Lift(plane + x, h, width);
    }
}

void Inverse(float* plane, size_t width, size_t height, int levels)
{
    if (width == 0 || height == 0)
        return;
    for (int level = levels - 1; level >= 0; --level) {
        const size_t w = width >> level, h = height >> level;
        for (size_t x = 0; x < w; ++x)
            Unlift(plane + x, h, width);
        for (size_t y = 0; y < h; ++y)
            Unlift(plane + y * width, w, 1);
    }
}

}  // namespace wavelet
