// Widget test helpers: an event log that widgets' bindings write into, and
// message makers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "engine/scene/widgets/widget.h"
#include "tests/engine/scene/frames/frame_fixtures.h"

// Each watched binding appends "<name>" (or "<name> <value>") when called.
class EventLog {
public:
    void Watch(qzcWidget::MessageEvent& event, const std::string& name);
    void Watch(qzcWidget::PointEvent& event, const std::string& name);
    void Watch(qztWidgetEvent<>& event, const std::string& name);
    void Watch(qztWidgetEvent<float>& event, const std::string& name);

    std::vector<std::string> lines;

private:
    struct Tap {
        EventLog* log;
        std::string name;
    };
    Tap* NewTap(const std::string& name);
    std::deque<Tap> m_taps;
};

qzcWidget::Message Pointer(int32_t kind, float x, float y, int8_t button = 0);
qzcWidget::Message Key(uint16_t character, int32_t kind = qzcWidget::Message::KEY_DOWN);
qzWString Wide(const char16_t* text);

// The widget tests run with a renderer whose display is 640 x 480.
class WidgetTest : public FrameGfxTest {};
