// The frame harness of the event tests: game objects whose scripts are
// source texts compiled on attachment, a manual frame (every object's
// update, then the event dispatch, as the game engine's frame runs them)
// and no renderer. The event system is started with the script system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/script/objects/source_scriptable.h"
#include "tests/runtime/script/script_fixture.h"

class EVENT_HOST : public SOURCE_SCRIPTABLE {
public:
    explicit EVENT_HOST(std::string text);
    const char* GetClassName() const override { return "EventHost"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
};

class EventTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object whose script (the source) has run its top level; null
    // when it does not compile or run (the reason is in `output`).
    EVENT_HOST* Start(const std::string& source);
    // One frame: every live object's update, then DispatchEvents.
    void Frame();
    // The object's global of that name (null when none).
    SCRIPT_VALUE* Global(EVENT_HOST* host, const char* name);
    // Its printed form ("<none>" without the global).
    std::string Text(EVENT_HOST* host, const char* name);
    // Calls the script function with at most one argument; false when it
    // or a native it calls fails.
    bool Call(EVENT_HOST* host, const char* name, const SCRIPT_VALUE* argument = nullptr);
    bool CallWithInteger(EVENT_HOST* host, const char* name, int32_t argument);
    // A function value of the object's script.
    void FunctionValue(EVENT_HOST* host, const char* name, SCRIPT_VALUE& out);
    // Queues the object for deletion (its process ends at once).
    void End(EVENT_HOST* host);
    // The integers of the object's list global "seen"; {-999} without one.
    std::vector<int32_t> Log(EVENT_HOST* host);
    // Sets the sender's global "target" to the target's process.
    void SetTarget(EVENT_HOST* sender, EVENT_HOST* target);
    // An object of the receiver source, attached by calling its function
    // `attach`, and one of the sender source; false when either does not
    // start or the call fails.
    bool StartAttached(const char* receiverSource, const char* attach, const char* senderSource,
                       EVENT_HOST*& receiver, EVENT_HOST*& sender);
    // Two objects of the receiver source, both attached by their function
    // "attach", and one of the sender source; false when any does not
    // start or attach.
    bool StartTwoReceivers(const char* receiver, const char* sender, EVENT_HOST*& first, EVENT_HOST*& second,
                           EVENT_HOST*& from);

    std::vector<EVENT_HOST*> hosts;  // live objects, deleted at tear-down

public:
    static std::string output;
};
