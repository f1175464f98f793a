// Virtual controllers over SDL's virtual joysticks.
#include "tests/runtime/services/input/virtual_controller.h"

#include <cstdio>

namespace {

// Simulates plugged-in controllers with SDL virtual joysticks, so tests can drive the control
// manager without hardware. A test starts the joystick subsystem, attaches devices, initialises
// and polls the manager, then finds pads by the name built from their USB ids. Rumble sent to a
// device is appended to the log given at construction; SDL keeps only its pointer, so the log must
// outlive the device.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<RUMBLE_LOG*>(userdata)->calls.emplace_back(low, high);
    return 0;
}

} // namespace

VIRTUAL_CONTROLLER::VIRTUAL_CONTROLLER(uint16_t vendor, uint16_t product, RUMBLE_LOG* rumble, SDL_JoystickType kind)
    : m_vendor(vendor), m_product(product)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(kind);
    desc.naxes = 8;
    desc.nbuttons = 32;
    desc.nhats = 1;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "Test controller";
    desc.userdata = rumble;
    if (rumble)
        desc.Rumble = RecordRumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0)
        m_joystick = SDL_JoystickOpen(index);
    EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
}

VIRTUAL_CONTROLLER::~VIRTUAL_CONTROLLER() { Unplug(); }

std::string VIRTUAL_CONTROLLER::NameOf(uint16_t vendor, uint16_t product)
{
    // Data1 = product << 16 | vendor; Data2, Data3 and the first two bytes
    // of Data4 are 0 in a product identifier made from USB ids.
    char name[64];
    // Vendor 0x1234 with product 0x0042 gives 0x00421234, printed without leading zeros as
    // "421234-0-0-00".
    std::snprintf(name, sizeof name, "%x-0-0-00", unsigned(product) * 65536u + vendor);
    return name;
}

void VIRTUAL_CONTROLLER::Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }

void VIRTUAL_CONTROLLER::Button(int button, bool down)
{
    SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VIRTUAL_CONTROLLER::Hat(uint8_t position) { SDL_JoystickSetVirtualHat(m_joystick, 0, position); }

void VIRTUAL_CONTROLLER::Unplug()
{
    if (!m_joystick)
        return;
    // Read the id while the handle is still open. Device indices shift as joysticks come and go,
    // so the one to detach is found again by this id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    SDL_JoystickClose(m_joystick);
    // Makes a second call return early, as when the destructor follows an explicit unplug.
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
}

PLUGGED_CONTROLLERS::~PLUGGED_CONTROLLERS()
{
    // The devices must detach while the subsystem still runs; left to member destruction, they
    // would go only after the quit below.
    m_controllers.clear();
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool PLUGGED_CONTROLLERS::Plug(const std::vector<std::pair<uint16_t, uint16_t>>& ids, RUMBLE_LOG* rumble)
{
    if (!m_started) {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        m_started = true;
    }
    // Any joystick already present, including one from an earlier call, refuses the setup before
    // anything is attached.
    if (SDL_NumJoysticks() > 0)
        return false;
    for (const auto& id : ids)
        m_controllers.push_back(std::make_unique<VIRTUAL_CONTROLLER>(id.first, id.second, rumble));
    EXPECT_TRUE(CONTROL_MANAGER::Get().Init(nullptr));
    CONTROL_MANAGER::Get().Poll();
    return true;
}

void InputDeviceTest::SetUp()
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Taken before the test attaches its own devices, so virtual ones don't count.
    m_realControllers = SDL_NumJoysticks() > 0;
}

void InputDeviceTest::TearDown()
{
    Manager().Release();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void InputDeviceTest::StartManager()
{
    ASSERT_TRUE(Manager().Init(nullptr));
    Poll();
}

CONTROL_PAD* InputDeviceTest::StartWith(const VIRTUAL_CONTROLLER& device)
{
    // ASSERT_TRUE needs a void function, so a failed start is recorded here and the lookup still
    // runs.
    EXPECT_TRUE(Manager().Init(nullptr));
    Poll();
    return PadNamed(device.ExpectedName());
}

CONTROL_PAD* InputDeviceTest::PadNamed(const std::string& name)
{
    for (CONTROL_PAD* pad = Manager().FirstPad(); pad; pad = pad->next)
        if (name == pad->GetName())
            return pad;
    return nullptr;
}

size_t InputDeviceTest::PadCount()
{
    size_t count = 0;
    for (CONTROL_PAD* pad = Manager().FirstPad(); pad; pad = pad->next)
        ++count;
    return count;
}
