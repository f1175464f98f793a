// Points of the navigation tests, written as the tests' double-precision
// oracles work them out.
#pragma once

#include "engine/Halvek.h"

// The engine's point at (x, y, z), each coordinate rounded to float.
inline qzsPoint3f P(double x, double y, double z) { return qzsPoint3f(float(x), float(y), float(z)); }
