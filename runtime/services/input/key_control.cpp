// KEY_CONTROL: logical buttons from the asynchronous key state.
#include "runtime/services/input/key_control.h"

#include <algorithm>

#include "platform/keys.h"

namespace {

// Left, Right, Up, Down, Z, Q, W, X, D, then the keypad's 3, 4, 6, 8, 2,
// no Extra key, Tab for Start.
constexpr int32_t kDefaultKeyMap[kPadMapSize] = {
    platform::kVkLeft, platform::kVkRight, platform::kVkUp, platform::kVkDown, 'Z', 'Q', 'W', 'X', 'D',
    platform::kVkNumpad0 + 3, platform::kVkNumpad0 + 4, platform::kVkNumpad0 + 6, platform::kVkNumpad0 + 8,
    platform::kVkNumpad0 + 2, 0, platform::kVkTab, 0, 0, 0, 0,
};

constexpr uint32_t kVirtualKeys = 256;

} // namespace

KEY_CONTROL::KEY_CONTROL() { std::copy(kDefaultKeyMap, kDefaultKeyMap + kPadMapSize, m_map); }

void KEY_CONTROL::SetMap(const int16_t map[kPadMapSize]) { std::copy(map, map + kPadMapSize, m_map); }

uint8_t KEY_CONTROL::Key(int entry)
{
    const int32_t key = m_map[entry];
    return key > 0 && platform::AsyncKeyState(key) != 0 ? 255 : 0;
}

void KEY_CONTROL::GetRawButtons(uint32_t* count, uint8_t* values)
{
    *count = std::min(*count, kVirtualKeys);
    for (uint32_t key = 0; key < *count; ++key)
        values[key] = platform::AsyncKeyState(int(key)) != 0 ? 255 : 0;
}
