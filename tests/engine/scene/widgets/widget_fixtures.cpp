// Widget test helpers: the event log and message makers.
#include "tests/engine/scene/widgets/widget_fixtures.h"

#include <sstream>

namespace {
// Default stream formatting drops trailing zeros and keeps six significant digits, so 10.0f logs
// as "10" and 0.5f as "0.5", as the expected lines in the tests spell them.
std::string Number(float v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

// Bindings keep the returned pointer, so it must survive later calls: push_back on a deque leaves
// references to existing elements valid, where a vector could reallocate. Each tap also points
// back at this log, which must not move or die while a binding can still fire.
EventLog::Tap* EventLog::NewTap(const std::string& name)
{
    m_taps.push_back(Tap{this, name});
    return &m_taps.back();
}

void EventLog::Watch(qzcWidget::MessageEvent& event, const std::string& name)
{
    event.bind(NewTap(name), [](void* t, qzcWidget*, const qzcWidget::Message&) {
        Tap* tap = static_cast<Tap*>(t);
        tap->log->lines.push_back(tap->name);
    });
}

// Move and resize events pass the former value: going from 0,0 to 7,9 logs "move 0,0".
void EventLog::Watch(qzcWidget::PointEvent& event, const std::string& name)
{
    event.bind(NewTap(name), [](void* t, qzcWidget*, const qzsPoint2f& p) {
        Tap* tap = static_cast<Tap*>(t);
        tap->log->lines.push_back(tap->name + " " + Number(p.x) + "," + Number(p.y));
    });
}

void EventLog::Watch(qztWidgetEvent<>& event, const std::string& name)
{
    event.bind(NewTap(name), [](void* t, qzcWidget*) {
        Tap* tap = static_cast<Tap*>(t);
        tap->log->lines.push_back(tap->name);
    });
}

void EventLog::Watch(qztWidgetEvent<float>& event, const std::string& name)
{
    event.bind(NewTap(name), [](void* t, qzcWidget*, float v) {
        Tap* tap = static_cast<Tap*>(t);
        tap->log->lines.push_back(tap->name + " " + Number(v));
    });
}

qzcWidget::Message Pointer(int32_t kind, float x, float y, int8_t button)
{
    qzcWidget::Message m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.button = button;
    return m;
}

// Pointer fields keep whatever Message's own construction gives them.
qzcWidget::Message Key(uint16_t character, int32_t kind)
{
    qzcWidget::Message m;
    m.kind = kind;
    m.character = character;
    return m;
}

qzWString Wide(const char16_t* text) { return qzWString(text); }
