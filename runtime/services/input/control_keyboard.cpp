// CONTROL_KEYBOARD: the poll of typed text over the keyboard state.
#include "runtime/services/input/control_keyboard.h"

#include <cstring>

#include "platform/keys.h"

namespace {

// The code a key of this list types instead of its text; 0 for others.
uint16_t SpecialCode(int key)
{
    switch (key) {
    case platform::kVkEnd: return 3;
    case platform::kVkHome: return 2;
    case platform::kVkLeft: return 17;
    case platform::kVkRight: return 18;
    case platform::kVkUp: return 19;
    case platform::kVkDown: return 20;
    case platform::kVkDelete: return 127;
    default: return 0;
    }
}

} // namespace

CONTROL_KEYBOARD::CONTROL_KEYBOARD() { platform::KeyboardState(m_previous); }

void CONTROL_KEYBOARD::Poll()
{
    m_count = 0;
    uint8_t state[256];
    platform::KeyboardState(state);
    int key = 0;
    while (key < 256 && state[key] == m_previous[key])
        ++key;
    if (key == 256)
        return;
    // Every other change of this poll is absorbed without text.
    std::memcpy(m_previous, state, sizeof m_previous);
    if (!(state[key] & 0x80))
        return;  // a release
    if (uint16_t code = SpecialCode(key)) {
        m_characters[0] = code;
        m_count = 1;
        return;
    }
    char16_t units[kMaxTyped];
    const int typed = platform::TypedTextOfKey(key, units, int(kMaxTyped));
    for (int i = 0; i < typed; ++i)
        m_characters[i] = units[i];
    m_count = typed > 0 ? uint32_t(typed) : 0;
}
