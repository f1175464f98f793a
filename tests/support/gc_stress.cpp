// The default of the stress flag: off. Kept alone in its object file so that
// a stress twin's own definition (gc_stress_on.cpp) leaves it out of the link.
#include "tests/support/gc_stress.h"

const bool kStress = false;
