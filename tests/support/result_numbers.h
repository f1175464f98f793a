// The numbers of the main script thread's list result, for the tests of
// rows answering points and other lists of numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

// Empty when the result is not a list.
inline std::vector<float> ResultNumbers()
{
    std::vector<float> numbers;
    const SCRIPT_VALUE& result = MainVMThread->result;
    if (result.type != TYPE_LIST)
        return numbers;
    const LIST* list = result.GetList();
    for (uint32_t i = 0; i < list->Count(); ++i)
        numbers.push_back(list->At(i).AsFloat());
    return numbers;
}
