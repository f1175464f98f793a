// The script lock: a platform critical section with its owner and depth, so
// that a waiting native can release every level it holds and retake them.
#include "runtime/script/script_lock.h"

namespace {

platform::CriticalSection g_section;
std::atomic<std::thread::id> g_owner{};
uint32_t g_depth = 0;  // only the owner reads or writes it

} // namespace

void SCRIPT_LOCK::Enter()
{
    g_section.Enter();
    g_owner.store(std::this_thread::get_id());
    ++g_depth;
}

void SCRIPT_LOCK::Leave()
{
    if (--g_depth == 0)
        g_owner.store(std::thread::id());
    g_section.Leave();
}

bool SCRIPT_LOCK::IsHeldByCaller()
{
    return g_owner.load() == std::this_thread::get_id();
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
