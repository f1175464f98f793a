// The one-letter codes native-table tests write declared types in: S
// string, N number, B boolean, L list, F function, P process, O object,
// U unknown, 0 nil, anything else none.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_type_names.h"

inline uint32_t NativeTypeOf(char letter)
{
    using namespace native_types;
    switch (letter) {
    case 'S': return STR;
    case 'N': return NUM;
    case 'B': return BOO;
    case 'L': return LST;
    case 'F': return FUN;
    case 'P': return PID;
    case 'O': return OBJ;
    case 'U': return UNK;
    case '0': return TYPE_NIL;
    default: return NON;
    }
}
