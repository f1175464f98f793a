// The script lock: a platform critical section with its owner and depth, so
// that a waiting native can release every level it holds and retake them.
// The section is entered once by its owner; levels above the first only
// count in the depth.
#include "runtime/script/script_lock.h"

namespace {

platform::CriticalSection g_section;

} // namespace

__thread bool SCRIPT_LOCK::s_owner = false;
uint32_t SCRIPT_LOCK::s_depth = 0;

void SCRIPT_LOCK::EnterSection()
{
    g_section.Enter();
    s_owner = true;
    s_depth = 1;
}

void SCRIPT_LOCK::LeaveSection()
{
    s_owner = false;
    g_section.Leave();
}

uint32_t SCRIPT_LOCK::LeaveAll()
{
    if (!IsHeldByCaller())
        return 0;
    const uint32_t depth = s_depth;
    for (uint32_t i = 0; i < depth; ++i)
        Leave();
    return depth;
}

void SCRIPT_LOCK::EnterAgain(uint32_t depth)
{
    for (uint32_t i = 0; i < depth; ++i)
        Enter();
}
