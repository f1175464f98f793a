// The frame harness of the event tests.
#include "tests/runtime/script/objects/event_test_harness.h"

#include <algorithm>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

// Runs scripted host objects under a frame the test drives by hand. Start builds a host from
// source text and runs its top level on `Main()`, Frame updates the hosts and then dispatches
// events, and the other helpers read globals or call script functions between frames. `hosts` owns
// the objects until End passes one to the deletion queue, and TearDown deletes whatever is left.
// `output` is static because the EVENT_HOST constructor hands it to the base class without a
// fixture instance.
std::string EventTest::output;

namespace {

// The factory yields null because a host needs a source text; Start creates hosts with `new`
// instead.
CLASS_REGISTRATION g_hostRegistration = {nullptr, "EVENT_HOST", [] { return static_cast<NATIVE_OBJECT*>(nullptr); }};

} // namespace

EVENT_HOST::EVENT_HOST(std::string text) : SOURCE_SCRIPTABLE(EventTest::output) { source = std::move(text); }

CLASS_REGISTRATION* EVENT_HOST::GetClassRegistration() const { return &g_hostRegistration; }

void EventTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    StartEventSystem();  // nothing when the script system started it
    SetScheduleMode(1);
    SetGlobalFrameTime(1.0f / 30.0f);
    // The string is static and outlives a test, so text from the previous one has to go.
    output.clear();
}

// Hosts given to End are no longer in `hosts`, so the first flush deletes them and the loop
// deletes the others. The second flush takes what was queued while the loop ran. The process list
// and descriptors are released only once the objects are gone.
void EventTest::TearDown()
{
    FlushDeletedObjects();
    for (EVENT_HOST* host : hosts)
        delete host;
    hosts.clear();
    FlushDeletedObjects();
    ReleaseProcessList();
    StopEventSystem();
    ReleaseScriptableDescriptors();
    // The mode is global and scripts can change it, so it goes back to 1 for the next test.
    SetScheduleMode(1);
    ScriptTest::TearDown();
}

// The host enters `hosts` before its script is compiled, so one that fails to start returns null
// here but is still deleted by TearDown.
EVENT_HOST* EventTest::Start(const std::string& source)
{
    auto* host = new EVENT_HOST(source);
    hosts.push_back(host);
    SCRIPT* script = host->AttachScript();
    if (!script || !script->Prepare() || !script->Run(&Main()))
        return nullptr;
    return host;
}

void EventTest::Frame()
{
    // The copy keeps the iteration valid while `hosts` changes, and the find compares pointers
    // without dereferencing them. With hosts A and B, if A's update leads to End(B), B is still in
    // the copy but is skipped. A host started during the pass waits for the next frame.
    const std::vector<EVENT_HOST*> live = hosts;  // updates may end objects
    for (EVENT_HOST* host : live)
        if (std::find(hosts.begin(), hosts.end(), host) != hosts.end())
            host->UpdateFrame();
    DispatchEvents();
}

SCRIPT_VALUE* EventTest::Global(EVENT_HOST* host, const char* name) { return ScriptGlobal(host, name); }

std::string EventTest::Text(EVENT_HOST* host, const char* name)
{
    SCRIPT_VALUE* value = Global(host, name);
    return value ? Utf8(value->ToString()) : "<none>";
}

void EventTest::FunctionValue(EVENT_HOST* host, const char* name, SCRIPT_VALUE& out)
{
    // Clearing first means a null host, a missing script or an unknown name leaves a value that is
    // not a function, which Call detects by its type.
    out.Clear();
    FUNCTION* function = host && host->GetScript() ? host->GetScript()->FindFunction(name) : nullptr;
    if (function)
        out.SetFunction(nullptr, function);
}

bool EventTest::Call(EVENT_HOST* host, const char* name, const SCRIPT_VALUE* argument)
{
    SCRIPT_VALUE function;
    FunctionValue(host, name, function);
    return function.type == TYPE_FUNCTION && CallScriptFunction(function, argument, nullptr);
}

bool EventTest::CallWithInteger(EVENT_HOST* host, const char* name, int32_t argument)
{
    SCRIPT_VALUE value;
    value.SetInteger(argument);
    return Call(host, name, &value);
}

std::vector<int32_t> EventTest::Log(EVENT_HOST* host)
{
    SCRIPT_VALUE* list = Global(host, "seen");
    std::vector<int32_t> out;
    // The marker keeps a missing list apart from an empty one, which gives an empty vector.
    if (!list || list->type != TYPE_LIST)
        return {-999};
    for (uint32_t i = 0; i < list->GetList()->Count(); ++i)
        out.push_back(list->GetList()->At(i).AsInteger());
    return out;
}

// The sender's source must define `target` at its top level, because the global is used without a
// null check. It receives the target's process, not an object pointer.
void EventTest::SetTarget(EVENT_HOST* sender, EVENT_HOST* target)
{
    SCRIPT_VALUE* value = Global(sender, "target");
    value->Clear();
    value->SetProcessID(target->GetProcess());
}

// Both objects are started before either is checked, so both out-parameters are set even on
// failure. The attach function runs last, when the sender's top level has already finished.
bool EventTest::StartAttached(const char* receiverSource, const char* attach, const char* senderSource,
                              EVENT_HOST*& receiver, EVENT_HOST*& sender)
{
    receiver = Start(receiverSource);
    sender = Start(senderSource);
    return receiver && sender && Call(receiver, attach);
}

// `first` attaches before `second`, and a failed attach of `first` leaves `second` unattached.
bool EventTest::StartTwoReceivers(const char* receiver, const char* sender, EVENT_HOST*& first, EVENT_HOST*& second,
                                  EVENT_HOST*& from)
{
    first = Start(receiver);
    second = Start(receiver);
    from = Start(sender);
    return first && second && from && Call(first, "attach") && Call(second, "attach");
}

// Leaving `hosts` before the deletion is queued makes Frame skip the object and keeps TearDown
// from deleting it a second time.
void EventTest::End(EVENT_HOST* host)
{
    // From here the deletion queue owns the object.
    hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
    host->DeleteLater();
}
