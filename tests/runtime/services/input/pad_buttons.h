// A pad's logical buttons read all at once, for the input tests to compare
// with the values the rules give.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/services/input/control_interfaces.h"

// The 16 logical buttons of a controller, in PAD_BUTTON order.
inline std::vector<int> Buttons(CONTROL_PAD_I& pad)
{
    std::vector<int> values;
    for (int32_t b = 0; b < kPadButtonCount; ++b)
        values.push_back(ReadPadButton(pad, b));
    return values;
}
