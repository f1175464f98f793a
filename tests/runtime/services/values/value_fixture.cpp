// The value-class test fixture (see value_fixture.h).
#include "tests/runtime/services/values/value_fixture.h"

#include <algorithm>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/script/objects/source_scriptable.h"

// Static because CaptureMessage, a plain function with no fixture instance, appends to it. SetUp
// empties it, so each test starts with no messages from the one before.
std::vector<std::string> ValueTest::messages;

namespace {

// A scripted object whose programs register the value classes after the
// core descriptors, as the game's programs do.
class VALUE_SCRIPTABLE : public SOURCE_SCRIPTABLE {
public:
    using SOURCE_SCRIPTABLE::SOURCE_SCRIPTABLE;
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override
    {
        // Names SCRIPTABLE explicitly, so an override in SOURCE_SCRIPTABLE would not run here. The
        // value classes are appended after the core descriptors, and that order must stay.
        SCRIPTABLE::RegisterNatives(natives);
        AppendValueClassDescriptors(natives);
    }
    const char* GetClassName() const override { return "ValueScriptable"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
};

// One registration shared by every VALUE_SCRIPTABLE, since GetClassRegistration returns its
// address.
CLASS_REGISTRATION g_registration = {nullptr, "VALUE_SCRIPTABLE", nullptr};
CLASS_REGISTRATION* VALUE_SCRIPTABLE::GetClassRegistration() const { return &g_registration; }

// Owns the objects that Run creates. They outlive the call to Run and are deleted in TearDown.
std::vector<VALUE_SCRIPTABLE*> g_scripts;

void CaptureMessage(const char* text) { ValueTest::messages.push_back(text); }

} // namespace

void ValueTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    m_held = std::make_unique<FIRST_REFERENCE_LIST>();
    messages.clear();
    SetValueClassPrintHook(CaptureMessage);
}

// Undoes SetUp in dependency order: the held list, the last result and the scripts go first, so
// FlushDeletedObjects runs once the fixture's own references are gone. The base TearDown comes
// last, mirroring SetUp, where the base goes first.
void ValueTest::TearDown()
{
    SetValueClassPrintHook(nullptr);
    m_held.reset();
    Main().result.Clear();
    for (VALUE_SCRIPTABLE* script : g_scripts)
        delete script;
    g_scripts.clear();
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    ScriptTest::TearDown();
}

// Stores the object in the held list and returns its position there. Tests pass this slot around
// instead of a raw pointer, and HeldObject turns it back into one.
size_t ValueTest::Hold(NATIVE_OBJECT* object)
{
    SCRIPT_VALUE value;
    value.SetObject(object);
    return m_held->GetList().AddLast(value);
}

NATIVE_OBJECT* ValueTest::HeldObject(size_t slot)
{
    const SCRIPT_VALUE& value = m_held->GetList().At(uint32_t(slot));
    return value.type == TYPE_OBJECT ? value.GetObject() : nullptr;
}

// Slots handed out earlier no longer refer to their objects after this.
void ValueTest::DropHeld() { m_held->GetList().Clear(); }

size_t ValueTest::NewPoint2(float x, float y) { return Hold(POINT_2::New(qzsPoint2f(x, y))); }
size_t ValueTest::NewPoint3(float x, float y, float z) { return Hold(POINT_3::New(qzsPoint3f(x, y, z))); }
size_t ValueTest::NewQuaternion(float x, float y, float z, float w) { return Hold(QUATERNION::New(qzsQuat(x, y, z, w))); }
size_t ValueTest::NewPlane(float x, float y, float z, float d) { return Hold(PLANE::New(qzsPlane(x, y, z, d))); }
size_t ValueTest::NewMatrix(const qzsMatrix3x4& m) { return Hold(MATRIX_3X4::New(m)); }

// Calls a native directly, without a script: finds the row by name, pushes the arguments, runs the
// function and restores the stack. False means either that the function returned false or that no
// row has this name; in the latter case nothing was pushed.
bool ValueTest::Call(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments)
{
    uint32_t index;
    if (!descriptor.FindRowNamed(row, index))
        return false;
    VM_THREAD& t = Main();
    // Marks where the arguments begin. With sp at 5 and two arguments, the function receives
    // values + 5, and the Pop below removes 2 entries.
    const int32_t base = t.sp;
    for (const ARG& argument : arguments) {
        SCRIPT_VALUE value;
        switch (argument.kind) {
        case ARG::FLOAT: value.SetFloat(argument.number); break;
        case ARG::INTEGER: value.SetInteger(argument.integer); break;
        case ARG::HELD: value.SetObject(HeldObject(argument.slot)); break;
        case ARG::TEXT: value.SetStringCopy(std::make_unique<STRING>("text").get()); break;
        case ARG::NIL: value.Reset(TYPE_NIL); break;
        case ARG::BOOLEAN: value.SetBoolean(1); break;
        // The value stays as constructed but is still pushed, so it takes up an argument position.
        case ARG::NONE: break;
        }
        t.Push(value);
    }
    // Unset values stand beyond the arguments a call passed.
    NATIVE_OBJECT* object = HeldObject(self);
    bool answered;
    {
        // The inner block ends the lock and the root before the stack is popped.
        LOCAL_ROOT root(&t, &object);
        SCRIPT_LOCKED locked;
        object->BeginNativeCall();
        answered = descriptor.table[index].function(t.values + base, &t, object);
        object->EndNativeCall();
    }
    t.Pop(uint32_t(t.sp - base));
    return answered;
}

size_t ValueTest::HoldResult()
{
    // EXPECT_EQ records a failure without leaving the function, so the type is tested again before
    // GetObject.
    EXPECT_EQ(Result().type, TYPE_OBJECT);
    return Hold(Result().type == TYPE_OBJECT ? Result().GetObject() : nullptr);
}

float ValueTest::ResultFloat()
{
    EXPECT_EQ(Result().type, TYPE_NUMERIC);
    return Result().AsFloat();
}

std::string ValueTest::Run(const std::string& source)
{
    std::string printed;
    auto* object = new VALUE_SCRIPTABLE(printed);
    // Recorded before the early return below, so TearDown deletes the object even when no script
    // attaches.
    g_scripts.push_back(object);
    object->source = source;
    SCRIPT* script = object->AttachScript();
    if (!script)
        return "<no script>";
    // A program that fails to prepare is not run; the text gathered so far is still returned.
    if (script->Prepare())
        script->Run(&Main());
    return printed;
}

// Flattens a value object into floats for comparison. An object of none of these classes gives an
// empty vector.
std::vector<float> Fields(NATIVE_OBJECT& object)
{
    std::vector<float> fields;
    if (auto* m = dynamic_cast<MATRIX_3X4*>(&object)) {
        // Row by row, three floats each, so m[2][1] lands at index 2 * 3 + 1 = 7 of 12.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                fields.push_back(m->Matrix().m[r][c]);
        return fields;
    }
    if (auto* p = dynamic_cast<POINT_2*>(&object))
        for (uint32_t i = 0; i < POINT_2::kFieldCount; ++i)
            fields.push_back(p->GetComponent(i));
    if (auto* p = dynamic_cast<POINT_3*>(&object))
        for (uint32_t i = 0; i < POINT_3::kFieldCount; ++i)
            fields.push_back(p->GetComponent(i));
    if (auto* q = dynamic_cast<QUATERNION*>(&object))
        for (uint32_t i = 0; i < QUATERNION::kFieldCount; ++i)
            fields.push_back(q->GetComponent(i));
    if (auto* p = dynamic_cast<PLANE*>(&object))
        for (uint32_t i = 0; i < PLANE::kFieldCount; ++i)
            fields.push_back(p->GetComponent(i));
    return fields;
}
