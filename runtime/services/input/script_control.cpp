// SCRIPT_CONTROL: button values from script functions, the list of every
// script-driven controller, and its record in a pad's save.
#include "runtime/services/input/script_control.h"

#include <algorithm>
#include <vector>

#include "runtime/services/input/input_links.h"
#include "runtime/services/input/pad.h"
#include "runtime/base/files/io.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Every script-driven control in existence is held here by plain pointer: the constructor adds it,
// the destructor takes it out, and UpdateAll and GetCount read the list. Nothing is owned through
// it. As a local static it is built on first use, so it is ready for the first control whenever
// that is constructed.
std::vector<SCRIPT_CONTROL*>& Controls()
{
    static std::vector<SCRIPT_CONTROL*> controls;
    return controls;
}

// Compares addresses only and never reads through the pointer, so it can be asked about a control
// that has already been destroyed.
bool IsListed(SCRIPT_CONTROL* control)
{
    const auto& controls = Controls();
    return std::find(controls.begin(), controls.end(), control) != controls.end();
}

} // namespace

SCRIPT_CONTROL::SCRIPT_CONTROL() { Controls().push_back(this); }

SCRIPT_CONTROL::~SCRIPT_CONTROL()
{
    auto& controls = Controls();
    auto found = std::find(controls.begin(), controls.end(), this);
    if (found != controls.end())
        controls.erase(found);
    SCRIPT_LOCKED locked;
    for (SCRIPT_VALUE& function : m_functions)
        function.Clear();
}

void SCRIPT_CONTROL::Relocate(const RELOCATION_TABLE& table)
{
    m_pad = table.Rebase(m_pad);
    for (SCRIPT_VALUE& function : m_functions)
        function.Relocate(table);
}

// m_pad is left out although Relocate handles it: marking it here would let the control keep alive
// the pad that owns it.
void SCRIPT_CONTROL::Mark()
{
    for (SCRIPT_VALUE& function : m_functions)
        function.Mark();
}

void SCRIPT_CONTROL::DropProcess(PROCESS_ID* process)
{
    for (SCRIPT_VALUE& function : m_functions)
        function.DropProcess(process);
}

bool SCRIPT_CONTROL::SetFunctions(const LIST& functions)
{
    // The count is checked before any slot is touched, so a list of 15 items leaves all the old
    // functions in place.
    if (functions.Count() != uint32_t(kPadButtonCount)) {
        InputDebugPrint("list has not same number of params\n");
        return false;
    }
    SCRIPT_LOCKED locked;
    for (int32_t i = 0; i < kPadButtonCount; ++i) {
        const SCRIPT_VALUE& item = functions.At(uint32_t(i));
        // Each item is checked before its slot is cleared. If item 3 is no function, slots 0 to 2
        // hold the new functions and slots 3 to 15 the old ones.
        if (item.type != TYPE_FUNCTION) {
            InputDebugPrint("list param not a function");
            return false;
        }
        m_functions[i].Clear();
        m_functions[i].Assign(item);
    }
    return true;
}

uint8_t SCRIPT_CONTROL::Call(int32_t button)
{
    if (m_functions[button].type != TYPE_FUNCTION)
        return 0;
    SCRIPT_VALUE result;
    if (!CallScriptFunction(m_functions[button], nullptr, &result) || result.type != TYPE_NUMERIC)
        return 0;
    const float scaled = result.AsFloat() * 255.0f;
    if (!(scaled > 0.0f))
        return 0;  // below 0, or not a number
    // A result of 0.5 scales to 127.5 and gives 127. The upper bound is tested before the cast
    // because converting a float outside the range of uint8_t is undefined.
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

bool SCRIPT_CONTROL::SaveRecord(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    // Each write stands before "&& good", so a failure does not stop the later ones. Without a pad
    // SaveObject is not called and the record counts as failed, though its functions and end tag
    // are still written.
    good = m_pad && SaveObject(m_pad, &io, saved) && good;
    for (const SCRIPT_VALUE& function : m_functions)
        good = function.Save(io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool SCRIPT_CONTROL::LoadRecord(IO& io, VM_THREAD* thread)
{
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (tag != kTagData)
            return false;
        // Loading may collect: the pad is rebased through this root.
        NATIVE_OBJECT* named = LoadObject(&io, thread);
        // m_pad is read only after LoadObject returns, so the comparison uses the address the pad
        // has after a possible collection. PAD::Load must therefore call SetPad before LoadRecord.
        if (!named || named != m_pad)
            return false;
        for (SCRIPT_VALUE& function : m_functions) {
            // The value is loaded in full before the slot is cleared, so a failed read keeps the
            // old function in this slot and the later ones, while the earlier slots are already
            // replaced.
            FIRST_REFERENCE_DATA held;
            if (!held.value.Load(io, thread))
                return false;
            SCRIPT_LOCKED locked;
            function.Clear();
            function.MoveFrom(held.value);
        }
    }
}

void SCRIPT_CONTROL::UpdateAll()
{
    // Script functions may make or end script-driven pads while this runs:
    // walk a copy, and skip the ones that ended meanwhile.
    const std::vector<SCRIPT_CONTROL*> controls = Controls();
    // IsListed must come first in the test: a control that ended during the walk may no longer be
    // read, not even for its m_pad.
    for (SCRIPT_CONTROL* control : controls)
        if (IsListed(control) && control->m_pad)
            control->m_pad->Update();
}

uint32_t SCRIPT_CONTROL::GetCount() { return uint32_t(Controls().size()); }

PAD* NewScriptDrivenPad(const LIST& functions)
{
    auto* control = new SCRIPT_CONTROL();
    if (!control->SetFunctions(functions)) {
        // No pad owns the control yet, so both failure paths must delete it here; its destructor
        // also takes it off the list.
        delete control;
        return nullptr;
    }
    PAD* pad = PAD::Create();
    if (!pad) {
        delete control;
        return nullptr;
    }
    pad->SetController(control, true);
    control->SetPad(pad);
    return pad;
}
