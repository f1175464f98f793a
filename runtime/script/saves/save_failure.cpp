// The first reason a save failed (see save_failure.h).
#include "runtime/script/saves/save_failure.h"

namespace {

std::string g_reason;

} // namespace

void NoteSaveFailure(const std::string& reason)
{
    if (g_reason.empty())
        g_reason = reason;
}

std::string TakeSaveFailure()
{
    std::string reason;
    reason.swap(g_reason);
    return reason;
}
