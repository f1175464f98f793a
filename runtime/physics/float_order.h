// The smaller and the larger of two floats, as std::fmin and std::fmax
// answer them (a NaN argument gives the other one), without their library
// call: the compiler keeps the standard functions out of line unless told
// that no NaN occurs, and the bounds of every sweep take several of them.
#pragma once

inline float Smaller(float a, float b) { return (b < a || a != a) ? b : a; }
inline float Larger(float a, float b) { return (b > a || a != a) ? b : a; }
