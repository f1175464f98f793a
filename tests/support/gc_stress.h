// Whether this test program runs with a collection on every allocation
// (the arena's stress mode: every live object moves and the blocks it left
// are poisoned). The flag is fixed per program at link time, not per object
// file: a stress twin links zant_gc_stress_on (tests/zant_test.cmake,
// zant_gc_stress), whose definition comes before the test support library's
// and so replaces it; every other program reads false. The twins therefore
// share every compiled object with the program they double.
#pragma once

extern const bool kStress;
