// Name-only descriptors of the classes not built yet (see waiting_class.h).
#include "runtime/script/objects/waiting_class.h"

#include <cstring>
#include <vector>

#include "runtime/script/objects/native_row.h"

namespace {

const NATIVE_ROW kNoRows[] = {NATIVE_ROW_END};

// Holds pointers, so references already handed out stay valid when the vector grows.
std::vector<NATIVE_FUNCTION*> g_waiting;

} // namespace

NATIVE_FUNCTION& WaitingClassDescriptor(const char* className)
{
    for (NATIVE_FUNCTION* descriptor : g_waiting)
        if (std::strcmp(descriptor->name, className) == 0)
            return *descriptor;
    g_waiting.push_back(new NATIVE_FUNCTION(kNoRows, nullptr, className, nullptr, 0));
    return *g_waiting.back();
}

void ReleaseWaitingClassDescriptors()
{
    for (NATIVE_FUNCTION* descriptor : g_waiting)
        delete descriptor;
    // Without this, a later WaitingClassDescriptor would compare names through deleted
    // descriptors; emptied, the list can be filled again.
    g_waiting.clear();
}
