// SCRIPTABLE::Save and SCRIPTABLE::Load: a scripted object's process
// reference, time ratio, name, frame functions, timers and on-frame
// entries in a save stream ('P_ID', 'DATA', 'DAT2', 'END_'; each timer
// 'TDAT' ... 'END_').
//
// What always holds: a load either leaves the three on-frame tables of the
// same length or fails; every count is checked against what it describes;
// ids handed out after a load never repeat a loaded id. The next-function
// list, the plug-ins, the ended flag, the on-change value and the next
// on-frame id are not saved.
#include <algorithm>
#include <memory>

#include "runtime/base/files/io.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

bool SCRIPTABLE::SaveTimer(IO& io, SCRIPT_TIMER& timer, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagTimer);
    good = io.WriteUChar(timer.active ? 1 : 0) && good;
    good = io.WriteULong(timer.id) && good;
    good = io.WriteUChar(timer.fireCount) && good;
    good = io.WriteFloat(timer.remaining) && good;
    good = io.WriteFloat(timer.period) && good;
    good = timer.function.Save(io, saved) && good;
    good = timer.parameter.Save(io, saved) && good;
    good = io.WriteULong(kTagEnd) && good;
    return good;
}

bool SCRIPTABLE::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagProcessRef);
    good = SaveProcessID(m_process, &io, saved) && good;
    good = io.WriteULong(kTagScriptableData) && good;
    good = io.WriteFloat(m_timeRatio) && good;
    good = m_name.Save(io) && good;
    good = m_onFrame.Save(io, saved) && good;
    good = m_onEnd.Save(io, saved) && good;
    good = m_onFrameFunctions.Save(io, saved) && good;
    good = m_onFrameParameters.Save(io, saved) && good;
    good = io.WriteULong(uint32_t(m_timers.size())) && good;
    for (SCRIPT_TIMER* timer : m_timers)
        good = SaveTimer(io, *timer, saved) && good;
    good = io.WriteULong(uint32_t(m_onFrameEntries.size())) && good;
    for (const ON_FRAME_ENTRY& entry : m_onFrameEntries)
        good = io.WriteLong(int32_t(entry.id)) && good;
    good = io.WriteUChar(m_inInitialisation ? 1 : 0) && good;
    good = io.WriteULong(kTagScriptableFlags) && good;
    for (const ON_FRAME_ENTRY& entry : m_onFrameEntries)
        good = io.WriteLong(int32_t(entry.flags)) && good;
    good = io.WriteULong(kTagEnd) && good;
    return good;
}

bool SCRIPTABLE::LoadTimer(IO& io, VM_THREAD* thread)
{
    for (;;) {
        int32_t tag;
        if (!io.ReadLong(tag))
            return false;
        if (uint32_t(tag) == kTagEnd)
            return true;
        if (uint32_t(tag) != kTagTimer)
            return false;
        // The record is read whole before it joins the table, so a failed
        // read leaves no half-made timer.
        auto timer = std::make_unique<SCRIPT_TIMER>();
        uint8_t active;
        FIRST_REFERENCE_DATA function;
        FIRST_REFERENCE_DATA parameter;
        if (!io.ReadUChar(active) || !io.ReadULong(timer->id) || !io.ReadUChar(timer->fireCount) ||
            !io.ReadFloat(timer->remaining) || !io.ReadFloat(timer->period) ||
            !function.value.Load(io, thread) || !parameter.value.Load(io, thread))
            return false;
        timer->active = active ? 1 : 0;
        SCRIPT_LOCKED locked;
        timer->function.MoveFrom(function.value);
        timer->parameter.MoveFrom(parameter.value);
        m_timers.push_back(timer.release());
    }
}

bool SCRIPTABLE::LoadData(IO& io, VM_THREAD* thread)
{
    float ratio;
    if (!io.ReadFloat(ratio) || !m_name.Load(io))
        return false;
    m_timeRatio = ratio;
    // Values are read into roots first: reading may collect.
    FIRST_REFERENCE_DATA onFrame;
    FIRST_REFERENCE_DATA onEnd;
    if (!onFrame.value.Load(io, thread) || !onEnd.value.Load(io, thread))
        return false;
    {
        SCRIPT_LOCKED locked;
        m_onFrame.MoveFrom(onFrame.value);
        m_onEnd.MoveFrom(onEnd.value);
    }
    if (!m_onFrameFunctions.Load(io, thread) || !m_onFrameParameters.Load(io, thread))
        return false;
    uint32_t timerCount;
    if (!io.ReadULong(timerCount))
        return false;
    for (uint32_t i = 0; i < timerCount; ++i)
        if (!LoadTimer(io, thread))
            return false;
    uint32_t entryCount;
    if (!io.ReadULong(entryCount))
        return false;
    // The lists were replaced, so the entries are too: one per function.
    {
        SCRIPT_LOCKED locked;
        m_onFrameEntries.clear();
    }
    const uint32_t functionCount = m_onFrameFunctions.Count();
    if (entryCount != functionCount || m_onFrameParameters.Count() != functionCount)
        return false;
    uint32_t nextId = m_nextOnFrameId;
    for (uint32_t i = 0; i < entryCount; ++i) {
        int32_t id;
        if (!io.ReadLong(id))
            return false;
        ON_FRAME_ENTRY entry;
        entry.id = uint32_t(id);
        m_onFrameEntries.push_back(entry);
        nextId = std::max(nextId, entry.id + 1);
    }
    uint8_t initialising;
    if (!io.ReadUChar(initialising))
        return false;
    m_inInitialisation = initialising ? 1 : 0;
    m_nextOnFrameId = nextId;
    return true;
}

NATIVE_OBJECT* SCRIPTABLE::Load(IO& io, VM_THREAD* thread)
{
    for (;;) {
        int32_t tag;
        if (!io.ReadLong(tag))
            return nullptr;
        switch (uint32_t(tag)) {
        case kTagEnd:
            return this;
        case kTagProcessRef: {
            PROCESS_ID* process = LoadProcessID(&io, thread);
            if (!process)
                return nullptr;
            m_process = process;
            break;
        }
        case kTagScriptableData:
            if (!LoadData(io, thread)) {
                // Never leave the three tables of different lengths.
                RemoveAllOnFrameFunctions();
                return nullptr;
            }
            break;
        case kTagScriptableFlags:
            for (ON_FRAME_ENTRY& entry : m_onFrameEntries) {
                int32_t flags;
                if (!io.ReadLong(flags))
                    return nullptr;
                entry.flags = uint32_t(flags);
            }
            break;
        default:
            return nullptr;
        }
    }
}
