// CONTROL_MANAGER: finding, polling and lending the input devices.
#include "runtime/services/input/control_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The lending of pads and mice, over either list.
template <class DEVICE>
bool AnyFree(DEVICE* first)
{
    for (DEVICE* device = first; device; device = device->next)
        if (device->free)
            return true;
    return false;
}

// Taking only clears the flag; the device stays in the list and is still polled while lent.
template <class DEVICE>
DEVICE* TakeFirstFree(DEVICE* first)
{
    for (DEVICE* device = first; device; device = device->next)
        if (device->free) {
            device->free = false;
            return device;
        }
    return nullptr;
}

// `lent` is compared by address and never dereferenced, so null or a pointer from elsewhere
// matches nothing.
template <class DEVICE, class LENT>
void GiveBack(DEVICE* first, LENT* lent)
{
    for (DEVICE* device = first; device; device = device->next)
        if (device == lent)
            device->free = true;
}

} // namespace

CONTROL_MANAGER& CONTROL_MANAGER::Get()
{
    static CONTROL_MANAGER* manager = new CONTROL_MANAGER();  // lives to the end of the process
    return *manager;
}

bool CONTROL_MANAGER::Init(void*)
{
    if (m_started)
        return true;
    // A failure leaves `m_started` false, so a later Init tries again.
    if (!platform::StartInputDevices())
        return false;
    m_started = true;
    // New pads go to the head of the list, so the last controller found is
    // the first one taken.
    for (int32_t id : platform::AttachedControllers())
        if (platform::CONTROLLER* device = platform::CONTROLLER::Open(id))
            AddPad(new CONTROL_PAD(device, device->GetName().c_str()));
    auto* mouse = new CONTROL_MOUSE();
    mouse->Init();
    m_mice = mouse;
    m_keyboard = new CONTROL_KEYBOARD();
    return true;
}

void CONTROL_MANAGER::Poll()
{
    if (!m_started)
        return;
    platform::UpdateControllers();
    // Comes before the pads' polls, so that a controller placed in this pass is also read in it.
    FollowPlugging();
    for (CONTROL_PAD* pad = m_pads; pad; pad = pad->next)
        pad->Poll();
    for (CONTROL_MOUSE* mouse = m_mice; mouse; mouse = mouse->next)
        mouse->Poll();
    if (m_keyboard)
        m_keyboard->Poll();
}

void CONTROL_MANAGER::Release()
{
    while (m_pads) {
        CONTROL_PAD* next = m_pads->next;
        delete m_pads;
        m_pads = next;
    }
    while (m_mice) {
        CONTROL_MOUSE* next = m_mice->next;
        delete m_mice;
        m_mice = next;
    }
    delete m_keyboard;
    m_keyboard = nullptr;
    // Follows the deletions because a pad's destructor deletes its controller, which must happen
    // while the devices are still running.
    if (m_started)
        platform::StopInputDevices();
    // With both lists empty and the keyboard null, Init can start over from here.
    m_started = false;
}

void CONTROL_MANAGER::AddPad(CONTROL_PAD* pad)
{
    pad->next = m_pads;
    m_pads = pad;
}

void CONTROL_MANAGER::FollowPlugging()
{
    // The ids of attached controllers that already have a pad. Lost devices are dropped in the
    // same walk, before anything is placed, so a controller that returns under a new id can get
    // its old pad back in this pass.
    std::vector<int32_t> held;
    for (CONTROL_PAD* pad = m_pads; pad; pad = pad->next) {
        if (platform::CONTROLLER* device = pad->GetDevice()) {
            if (device->IsAttached())
                held.push_back(device->GetInstanceId());
            else
                pad->DropDevice();
        }
    }
    // An id that fails to open gets no pad and so is not held at the next poll, which tries it
    // again.
    for (int32_t id : platform::AttachedControllers())
        if (std::find(held.begin(), held.end(), id) == held.end())
            if (platform::CONTROLLER* device = platform::CONTROLLER::Open(id))
                PlaceController(device);
}

void CONTROL_MANAGER::PlaceController(platform::CONTROLLER* device)
{
    // A pad in use that lost this controller first, then a free one.
    CONTROL_PAD* home = nullptr;
    // Pass 0 looks at taken pads and pass 1 at free ones. With two pads of the same name that both
    // lack a device, one lent and one free, the lent pad gets the controller even if the free one
    // comes first in the list.
    for (int pass = 0; pass < 2 && !home; ++pass)
        for (CONTROL_PAD* pad = m_pads; pad && !home; pad = pad->next)
            if (!pad->GetDevice() && pad->free == (pass == 1) && device->GetName() == pad->GetName())
                home = pad;
    // Either way the pad becomes the owner of `device` and deletes it when it is dropped, replaced
    // or destroyed.
    if (home)
        home->AttachDevice(device);
    else
        AddPad(new CONTROL_PAD(device, device->GetName().c_str()));
}

bool CONTROL_MANAGER::HasFreePad() const { return AnyFree(m_pads); }

CONTROL_PAD_I* CONTROL_MANAGER::TakeFreePad() { return TakeFirstFree(m_pads); }

void CONTROL_MANAGER::ReleasePad(CONTROL_PAD_I* pad) { GiveBack(m_pads, pad); }

CONTROL_PAD_I* CONTROL_MANAGER::TakePadNamed(const char* name)
{
    if (!name)
        return nullptr;
    for (CONTROL_PAD* pad = m_pads; pad; pad = pad->next)
        if (pad->free && std::strcmp(pad->GetName(), name) == 0) {
            pad->free = false;
            return pad;
        }
    // The name is all that ties this pad to a controller: PlaceController compares it when one is
    // plugged in, and finds the pad in pass 0 because it is already taken.
    auto* pad = new CONTROL_PAD(nullptr, name);
    pad->free = false;
    AddPad(pad);
    return pad;
}

bool CONTROL_MANAGER::HasFreeMouse() const { return AnyFree(m_mice); }

CONTROL_MOUSE_I* CONTROL_MANAGER::TakeFreeMouse() { return TakeFirstFree(m_mice); }

void CONTROL_MANAGER::ReleaseMouse(CONTROL_MOUSE_I* mouse) { GiveBack(m_mice, mouse); }
