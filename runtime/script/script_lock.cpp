// The script lock: a platform critical section with its owner and depth, so
// that a waiting native can release every level it holds and retake them.
// The section is entered once by its owner; levels above the first only
// count in the depth.
#include "runtime/script/script_lock.h"

namespace {

platform::CriticalSection g_section;
// Whether the calling thread owns the section: each thread only ever needs
// to know whether the owner is itself, which its own flag says without
// asking the system for the thread's identity (every allocation and
// container operation inside an instruction asks).
thread_local bool t_owner = false;
uint32_t g_depth = 0;  // only the owner reads or writes it

} // namespace

void SCRIPT_LOCK::Enter()
{
    // Taken again by its owner (every allocation and container operation
    // inside an instruction does): only the depth counts it.
    if (IsHeldByCaller()) {
        ++g_depth;
        return;
    }
    g_section.Enter();
    t_owner = true;
    g_depth = 1;
}

void SCRIPT_LOCK::Leave()
{
    if (--g_depth != 0)
        return;
    t_owner = false;
    g_section.Leave();
}

bool SCRIPT_LOCK::IsHeldByCaller()
{
    return t_owner;
}

uint32_t SCRIPT_LOCK::LeaveAll()
{
    if (!IsHeldByCaller())
        return 0;
    const uint32_t depth = g_depth;
    for (uint32_t i = 0; i < depth; ++i)
        Leave();
    return depth;
}

void SCRIPT_LOCK::EnterAgain(uint32_t depth)
{
    for (uint32_t i = 0; i < depth; ++i)
        Enter();
}
