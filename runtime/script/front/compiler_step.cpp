// COMPILER::Step: the debugger's step from the statement the main script
// thread stands in to the next one, found through the source map.
//
// What always holds: one step runs at a time in the process (a second
// request while one runs answers at once); a step without a current or a
// next record runs nothing.
#include <atomic>

#include "runtime/script/front/compiler.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

std::atomic<bool> g_stepping{false};

}  // namespace

bool COMPILER::Step(int32_t mode, VM_THREAD* thread)
{
    VM* vm = GetVM();
    if (!vm || !thread)
        return false;
    bool idle = false;
    if (!g_stepping.compare_exchange_strong(idle, true))
        return true;
    struct CLEAR {
        ~CLEAR() { g_stepping = false; }
    } clear;
    Print("Begin trace\n");
    const uint32_t pc = thread->pc;
    size_t current = m_sourceMap.size();
    for (size_t i = m_sourceMap.size(); i > 0; --i)
        if (m_sourceMap[i - 1].codeStart <= pc && pc <= m_sourceMap[i - 1].codeEnd) {
            current = i - 1;
            break;
        }
    size_t next = m_sourceMap.size();
    if (current < m_sourceMap.size()) {
        const SOURCE_RECORD& here = m_sourceMap[current];
        if (showSourceCallback)
            showSourceCallback(GetSourceMapPath(here), here.sourceStart, here.sourceEnd);
        for (size_t i = current + 1; i < m_sourceMap.size(); ++i) {
            const SOURCE_RECORD& record = m_sourceMap[i];
            if (record.codeStart >= here.codeStart && record.codeEnd <= here.codeEnd)
                continue;  // inside the current statement
            next = i;
            break;
        }
    }
    if (next == m_sourceMap.size()) {
        Print("Can't be trace...end of program\n");
        return false;
    }
    vm->RunTraced(thread, m_sourceMap[next].codeStart, mode);
    Print("End trace\n");
    return true;
}
