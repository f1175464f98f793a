// What the level items' native rows share: three number arguments as a
// point, a point answered as the list [x y z], and an owned user value.
//
// What always holds: a helper that reads arguments answers false, leaving
// its output unspecified, when any of them is not a number; the answers
// replace the calling thread's result. Main thread only, with the script
// lock held.
#pragma once

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class STRING;

bool ThreeNumbers(const SCRIPT_VALUE* arguments, qzsPoint3f& out);
// Items first to first + 2 of a list (or other collection) as a point.
bool ListPoint(const SCRIPT_VALUE& value, int32_t first, qzsPoint3f& out);
// The result becomes [x y z] (floats); true.
bool AnswerPoint(VM_THREAD* thread, const qzsPoint3f& point);
// The slot takes an owned copy of the value; true.
bool StoreUserValue(SCRIPT_VALUE& slot, const SCRIPT_VALUE& value);
// The result becomes a copy of the value; true.
bool AnswerUserValue(VM_THREAD* thread, const SCRIPT_VALUE& value);
