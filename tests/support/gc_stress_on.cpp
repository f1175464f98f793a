// The stress flag of a stress twin: on. Linked as an object, ahead of the
// test support library, so the default (gc_stress.cpp) is never taken.
#include "tests/support/gc_stress.h"

const bool kStress = true;
