// The irreversible 9/7 wavelet (JPEG 2000's lifting, symmetric extension at
// both ends) on float planes: one lifting step over a strided sequence of
// even length, and the multi-level transform of a plane (rows, then columns
// of the current low band; each next level on the top-left quarter).
#pragma once

#include <cstddef>

namespace wavelet {

// `count` samples `stride` floats apart; low-pass outputs go to the first
// half, high-pass outputs to the second. `count` must be even.
void Lift(float* samples, size_t count, size_t stride);
void Unlift(float* samples, size_t count, size_t stride);

// A width x height plane, rows `width` floats long; every band's sides
// must be even down to the last level (the padded sizes see to it).
void Forward(float* plane, size_t width, size_t height, int levels);
void Inverse(float* plane, size_t width, size_t height, int levels);

}  // namespace wavelet
