// PAD: the per-frame update, presses and clicks, and the direction of the
// four direction buttons.
#include "runtime/services/input/pad.h"

#include <cmath>

#include "engine/foundation/types.h"
#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/script_control.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The order in which an update reads the buttons.
constexpr int32_t kUpdateOrder[kPadButtonCount] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

int32_t NextSlot(int32_t i) { return (i + 1) % PAD::kRingSize; }
int32_t PreviousSlot(int32_t i) { return (i + PAD::kRingSize - 1) % PAD::kRingSize; }

// minimum x 255 truncated toward zero, kept to its low byte as the level a
// click must reach (so 1.0 asks for 255 and 0 for any click).
uint8_t ClickLevel(float minimum)
{
    const float scaled = minimum * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;  // not a number, or beyond any integer
    return uint8_t(uint32_t(int32_t(scaled)));
}

// Lets go of a controller: back to the manager, deleted when owned, and a
// script-driven one forgets the pad it drove.
void LetGo(CONTROL_PAD_I* controller, bool owned, PAD* pad)
{
    if (!controller)
        return;
    CONTROL_MANAGER::Get().ReleasePad(controller);
    if (auto* scripted = dynamic_cast<SCRIPT_CONTROL*>(controller))
        if (scripted->GetPad() == pad)
            scripted->SetPad(nullptr);
    if (owned)
        delete controller;
}

} // namespace

PAD* PAD::Create() { return NewInArena<PAD>(); }

PAD::~PAD()
{
    LetGo(m_controller, m_owned, this);
    m_controller = nullptr;
}

void PAD::SetController(CONTROL_PAD_I* controller, bool owned)
{
    if (controller != m_controller)
        LetGo(m_controller, m_owned, this);
    m_controller = controller;
    m_owned = owned;
}

void PAD::Update()
{
    PAD* self = this;
    LOCAL_ROOT root(static_cast<VM_THREAD*>(nullptr), &self);
    self->DropConsumedClicks();
    CONTROL_PAD_I* const controller = self->m_controller;
    if (!controller)
        return;
    controller->SetVibration(self->m_vibration);
    for (int32_t button : kUpdateOrder) {
        const uint8_t value = ReadPadButton(*controller, button);
        // A script function read above may have given the pad another
        // controller; the one read from is then no longer the pad's.
        if (self->m_controller != controller)
            return;
        self->Press(button, value);
    }
    self->m_visibleEnd = self->m_head;
}

void PAD::DropConsumedClicks()
{
    for (int32_t i = m_tail; i != m_head; i = NextSlot(i))
        if (m_clicks[i].consumed)
            m_tail = NextSlot(i);
}

void PAD::Press(int32_t button, uint8_t value)
{
    if (value < kPressThreshold) {
        m_pressLevels[button] = 0;
    } else if (m_pressLevels[button] == 0) {
        // A new press: one click, the oldest dropped when the ring is full.
        m_pressLevels[button] = value;
        if (NextSlot(m_head) == m_tail) {
            if (m_visibleEnd == m_tail)
                m_visibleEnd = NextSlot(m_tail);
            m_tail = NextSlot(m_tail);
        }
        m_clicks[m_head] = {uint32_t(button), value, 0};
        m_head = NextSlot(m_head);
    } else if (m_pressLevels[button] < value) {
        // A press that grows makes its newest click stronger.
        m_pressLevels[button] = value;
        for (int32_t i = m_head; i != m_tail;) {
            i = PreviousSlot(i);
            if (m_clicks[i].button == uint32_t(button)) {
                m_clicks[i].value = value;
                break;
            }
        }
    }
    m_values[button] = value;
}

float PAD::GetValue(int32_t button) const { return IsPadButton(button) ? float(m_values[button]) / 255.0f : 0.0f; }

bool PAD::ConsumeClick(int32_t button, float minimum)
{
    const uint8_t level = ClickLevel(minimum);
    for (int32_t i = m_tail; i != m_visibleEnd; i = NextSlot(i)) {
        if (m_clicks[i].button == uint32_t(button) && m_clicks[i].value >= level) {
            m_clicks[i].consumed = 1;
            m_tail = NextSlot(i);
            return true;
        }
    }
    return false;
}

void PAD::LimitClicksTo(int32_t button)
{
    for (int32_t i = m_tail; i != m_visibleEnd; i = NextSlot(i))
        if (m_clicks[i].button == uint32_t(button)) {
            m_visibleEnd = NextSlot(i);
            return;
        }
}

void PAD::ClearClicks()
{
    m_tail = m_head;
    // Nothing is left to see: a visible end behind the new tail would make
    // the next walk go round the whole ring through forgotten clicks.
    m_visibleEnd = m_head;
}

const char* PAD::GetName() const { return m_controller ? m_controller->GetName() : "UNKNOWN"; }

void PAD::SetMap(const int16_t map[kPadMapSize])
{
    if (m_controller)
        m_controller->SetMap(map);
}

static_assert(PAD_CAMERA_RIGHT - PAD_CAMERA_LEFT == PAD_RIGHT && PAD_CAMERA_UP - PAD_CAMERA_LEFT == PAD_UP &&
                  PAD_CAMERA_DOWN - PAD_CAMERA_LEFT == PAD_DOWN && PAD_LEFT == 0,
              "the camera buttons stand in the order of the direction buttons");

void PAD::Direction(STICK stick, float& x, float& y) const
{
    // The camera buttons stand in the same order as the direction buttons.
    const int32_t first = stick == kCameraStick ? PAD_CAMERA_LEFT : PAD_LEFT;
    const uint8_t* values = m_values + first;
    x = float(values[PAD_RIGHT]) / 255.0f - float(values[PAD_LEFT]) / 255.0f;
    y = float(values[PAD_UP]) / 255.0f - float(values[PAD_DOWN]) / 255.0f;
}

float PAD::GetOrientation(STICK stick) const
{
    float x, y;
    Direction(stick, x, y);
    const float squared = x * x + y * y;
    if (squared == 0.0f)
        return 0.0f;
    // The cosine is kept within [-1, 1] against rounding.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, y / std::sqrt(squared)));
    float angle = std::acos(cosine) * 180.0f / qzPI;
    if (x > 0.0f)
        angle = 360.0f - angle;
    return angle;
}

float PAD::GetLength(STICK stick) const
{
    float x, y;
    Direction(stick, x, y);
    const float length = std::sqrt(x * x + y * y);
    return length > 1.0f ? 1.0f : length;
}

uint32_t PAD::GetPendingClickCount() const { return uint32_t((m_head - m_tail + kRingSize) % kRingSize); }

uint32_t PAD::GetVisibleClickCount() const { return uint32_t((m_visibleEnd - m_tail + kRingSize) % kRingSize); }
