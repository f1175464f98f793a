// The owners (scenes, characters, levels) a test's loads made, deleted at
// the end only while their process is still listed: a later load of a
// scene of the same name, or a failed load, deletes the earlier owner
// itself, and the test must not delete it again.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"

class LOADED_OWNERS {
public:
    void Note(const SCRIPTABLE* owner)
    {
        if (owner && owner->GetProcess())
            m_numbers.push_back(owner->GetProcess()->number);
    }
    // Queues those still listed for deletion, the latest noted first.
    void DeleteThoseLeft()
    {
        for (auto number = m_numbers.rbegin(); number != m_numbers.rend(); ++number)
            if (PROCESS_ID* process = FindProcess(*number))
                if (auto* owner = dynamic_cast<SCRIPTABLE*>(process->GetOwner()))
                    owner->DeleteLater();
        m_numbers.clear();
    }

private:
    std::vector<uint32_t> m_numbers;
};
