// Dictionary keys: a hash of a script value that agrees with the
// language's equality (SCRIPT_VALUE::Equals), and what a process drop
// would clear in a key.
//
// What always holds: two values that are equal get the same hash: NIL and
// an unset value alike; numbers by their value as a float (the integer 1
// and the float 1.0 alike, 0.0 and -0.0 alike, an integer and the float it
// compares equal to alike); texts by their units; lists item by item;
// functions by the function alone (the bound object is not compared);
// objects by their arena id, which never changes while they move, or by
// their address outside the arena, where nothing moves; process handles by
// address. A NaN equals every number, so no hash agrees with it: a value
// holding one anywhere is not hashable and is found by a walk. Hashing
// reads only the value and, for an object in the arena, its id; it runs
// with the script lock held.
#pragma once

#include <cstdint>

#include "runtime/script/values/script_value.h"

// The hash of the key; false when no hash can agree with its equality.
bool HashKey(const SCRIPT_VALUE& key, uint64_t& hash);

// Whether dropping the process would change the key: it is that process
// handle or a function of that process, or a list holding one.
bool KeyRefersToProcess(const SCRIPT_VALUE& key, PROCESS_ID* process);
