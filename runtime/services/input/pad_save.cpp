// PAD: its save and load. A pad keeps only the name of its controller in
// a save (values, press levels and clicks are not saved), so a saved game
// re-binds to the live pad of the same controller; a script-driven
// controller writes its own record after the name.
//
// Stream layout (tags are u32 words):
//   'DAT_' ( 'YCP_' name [script-driven record] | 'NCP_' ) 'END_'
// where the name is a zero-terminated text of at most 256 bytes.
#include <cstring>

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/input_links.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/input/script_control.h"
#include "runtime/base/files/io.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr uint32_t kTagController = MakeTag('Y', 'C', 'P', '_');
constexpr uint32_t kTagNoController = MakeTag('N', 'C', 'P', '_');
constexpr uint32_t kNameBytes = 256;
constexpr const char* kScriptControlName = "SCRIPT_CONTROL";

// The engine's pad whose controller has exactly that name, the last one
// in the engine's order; null when none has.
PAD* EnginePadNamed(const char* name)
{
    PAD* (*next)(PAD*) = InputLinks().nextEnginePad;
    if (!next)
        return nullptr;
    PAD* found = nullptr;
    for (PAD* pad = next(nullptr); pad; pad = next(pad))
        if (pad->GetController() && std::strcmp(pad->GetController()->GetName(), name) == 0)
            found = pad;
    return found;
}

} // namespace

bool PAD::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    if (m_controller) {
        const char* name = m_controller->GetName();
        good = io.WriteULong(kTagController) && good;
        good = io.WriteString(name) && good;
        if (std::strcmp(name, kScriptControlName) == 0) {
            // Only a script-driven controller can write what follows that name.
            auto* scripted = dynamic_cast<SCRIPT_CONTROL*>(m_controller);
            good = scripted && scripted->SaveRecord(io, saved) && good;
        }
    } else {
        good = io.WriteULong(kTagNoController) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* PAD::Load(IO& io, VM_THREAD* thread)
{
    // Reading a script-driven record may collect and move both pads.
    PAD* self = this;
    PAD* result = this;
    LOCAL_ROOT selfRoot(thread, &self);
    LOCAL_ROOT resultRoot(thread, &result);
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return result;
        if (tag != kTagData || !io.ReadULong(tag))
            return nullptr;
        if (tag != kTagController)
            continue;  // 'NCP_', or anything else, adds nothing
        char name[kNameBytes];
        if (!io.ReadString(name, sizeof name))
            return nullptr;
        if (std::strcmp(name, kScriptControlName) == 0) {
            auto* scripted = new SCRIPT_CONTROL();
            self->SetController(scripted, true);
            scripted->SetPad(self);
            // Whether its record reads does not change the pad's load.
            scripted->LoadRecord(io, thread);
        } else if (PAD* live = EnginePadNamed(name)) {
            result = live;
        } else {
            // The controller is absent: the pad takes the input manager's pad
            // of that name, which stays without a device until a controller
            // of that name is plugged in.
            self->SetController(CONTROL_MANAGER::Get().TakePadNamed(name), false);
            result = self;
        }
    }
}
