// qztWidgetEvent: one event binding of a widget, a target object and a
// method called with the sender and the event's arguments.
//
// What must always hold: a binding whose method is null calls nothing, so
// an event with a target but no method (or neither) is a no-op rather
// than a call through null.
#pragma once

class qzcWidget;

template <class... Args>
struct qztWidgetEvent {
    typedef void (*Method)(void* target, qzcWidget* sender, Args... args);

    void bind(void* target_, Method method_)
    {
        target = target_;
        method = method_;
    }
    void unbind() { bind(nullptr, nullptr); }
    bool isBound() const { return target || method; }
    void operator()(qzcWidget* sender, Args... args) const
    {
        if (method)
            method(target, sender, args...);
    }

    void* target = nullptr;
    Method method = nullptr;
};
