// The script lock: a platform critical section with its owner and depth, so
// that a waiting native can release every level it holds and retake them.
// The section is entered once by its owner; levels above the first only
// count in the depth.
#include "runtime/script/vm/script_lock.h"

#include "engine/foundation/gfx.h"
#include "platform/clock.h"

namespace {

platform::CriticalSection g_section;
// Holders of the lock waiting for the drawing thread (0 or 1: one holder).
std::atomic<int32_t> g_drawingWaits{0};

// A wait of the hand-over is a drawing wait when its thread holds the lock.
int BeginHandOverWait()
{
    if (!SCRIPT_LOCK::IsHeldByCaller())
        return 0;
    ++g_drawingWaits;
    return 1;
}

void EndHandOverWait(int counted)
{
    if (counted)
        --g_drawingWaits;
}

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

bool SCRIPT_LOCK::TryEnter()
{
    if (s_owner) {
        ++s_depth;
        return true;
    }
    if (!g_section.TryEnter())
        return false;
    s_owner = true;
    s_depth = 1;
    return true;
}

bool SCRIPT_LOCK::EnterForFill()
{
    // The holder may start its wait after a first look: the lock is tried
    // and the flag read again until one of them answers; a long hold is
    // waited for in steps of a millisecond rather than spun on.
    constexpr uint32_t kSpins = 64;
    for (uint32_t tries = 0;; ++tries) {
        if (TryEnter())
            return true;
        if (g_drawingWaits.load() > 0)
            return false;
        if (tries < kSpins)
            std::this_thread::yield();
        else
            platform::Sleep(1);
    }
}

DRAWING_WAIT::DRAWING_WAIT() : m_counted(SCRIPT_LOCK::IsHeldByCaller())
{
    if (m_counted)
        ++g_drawingWaits;
}

DRAWING_WAIT::~DRAWING_WAIT()
{
    if (m_counted)
        --g_drawingWaits;
}

void DRAWING_WAIT::CountHandOverWaits(bool on)
{
    qzSetHandOverBlockHooks(on ? qzsHandOverBlockHooks{BeginHandOverWait, EndHandOverWait}
                               : qzsHandOverBlockHooks{nullptr, nullptr});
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
