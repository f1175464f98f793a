// Object-graph saves: the exact bytes of object and process references
// (header, full and short forms) for shared objects, cycles, processes,
// function values, vectors over two chunks and script-class instances;
// round trips that resolve every reference to the same new object; a
// saved event stood in for by event objects only; and hostile streams,
// refused without a crash.
#include <cstring>
#include <memory>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/script/vm/process_fixture.h"
#include "tests/support/impostor_object.h"

namespace {

class ObjectGraphTest : public ProcessTest {
protected:
    // Saves the value as the first thing of a new save.
    std::vector<uint8_t> Save(const SCRIPT_VALUE& value)
    {
        FIRST_REFERENCE_LIST saved;
        IO_MEM io;
        EXPECT_TRUE(value.Save(io, &saved));
        return Saved(io);
    }
    bool Load(const std::vector<uint8_t>& bytes, FIRST_REFERENCE_DATA& out)
    {
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        return out.value.Load(in, &Main());
    }
    // Every scripted owner a failed load queued is deleted, as between frames.
    void Flush() { FlushDeletedObjects(); }
};

// The same object twice in a list: written in full once, then by id; read
// back as one new object in both places.
TEST_F(ObjectGraphTest, SharedObjectIsWrittenOnce)
{
    FIRST_REFERENCE_DATA list;
    list.value.Reset(TYPE_LIST);
    HOLDER* shared = NewInArena<HOLDER>();
    ASSERT_NE(shared, nullptr);
    shared->held.SetInteger(5);
    SCRIPT_VALUE item;
    item.SetObject(shared);
    list.value.GetList()->AddLast(item);
    list.value.GetList()->AddLast(item);
    shared = static_cast<HOLDER*>(list.value.GetList()->At(0).GetObject());

    const uint64_t nextId = Manager().GetNextId();
    const uint32_t nextNumber = GetNextProcessNumber();
    BYTES expected;
    expected.U8(TYPE_LIST).U32(2);
    expected.U8(TYPE_OBJECT).Header(nextId, nextNumber).Tag("O_DA").Id(shared).Text("HOLDER").Int(5).Tag("END_");
    expected.U8(TYPE_OBJECT).Tag("O_ID").Id(shared).Tag("END_");
    const std::vector<uint8_t> bytes = Save(list.value);
    EXPECT_EQ(bytes, expected.data);

    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    ASSERT_EQ(loaded.value.type, TYPE_LIST);
    LIST& items = *loaded.value.GetList();
    ASSERT_EQ(items.Count(), 2u);
    ASSERT_EQ(items.At(0).type, TYPE_OBJECT);
    NATIVE_OBJECT* first = items.At(0).GetObject();
    EXPECT_EQ(items.At(1).GetObject(), first);
    EXPECT_NE(first->GetId(), list.value.GetList()->At(0).GetObject()->GetId());
    EXPECT_EQ(static_cast<HOLDER*>(first)->held.GetInteger(), 5);
    EXPECT_EQ(GetObjectRemapCount(), 1u);
}

// An object holding itself: the full form holds a short form of itself.
TEST_F(ObjectGraphTest, SelfReference)
{
    FIRST_REFERENCE_DATA value;
    HOLDER* holder = NewInArena<HOLDER>();
    ASSERT_NE(holder, nullptr);
    value.value.SetObject(holder);
    holder->held.SetObject(holder);

    BYTES expected;
    expected.U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    expected.Tag("O_DA").Id(holder).Text("HOLDER");
    expected.U8(TYPE_OBJECT).Tag("O_ID").Id(holder).Tag("END_");
    expected.Tag("END_");
    const std::vector<uint8_t> bytes = Save(value.value);
    EXPECT_EQ(bytes, expected.data);

    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    auto* copy = static_cast<HOLDER*>(loaded.value.GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, static_cast<HOLDER*>(value.value.GetObject()));
    EXPECT_EQ(copy->held.GetObject(), copy);
}

// Only the first reference of a save brings the header; an object outside
// the arena (all id bits set) is always written by id, and such a
// reference does not load.
TEST_F(ObjectGraphTest, HeaderOnceAndObjectsOutsideTheArena)
{
    FIRST_REFERENCE_DATA first, second;
    first.value.SetObject(NewInArena<HOLDER>());
    second.value.SetObject(NewInArena<HOLDER>());
    ASSERT_NE(first.value.GetObject(), nullptr);
    ASSERT_NE(second.value.GetObject(), nullptr);
    static_cast<HOLDER*>(first.value.GetObject())->held.SetBoolean(1);
    static_cast<HOLDER*>(second.value.GetObject())->held.SetBoolean(0);
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    const uint64_t nextId = Manager().GetNextId();
    const uint32_t nextNumber = GetNextProcessNumber();
    ASSERT_TRUE(first.value.Save(io, &saved));
    ASSERT_TRUE(second.value.Save(io, &saved));
    BYTES expected;
    expected.U8(TYPE_OBJECT).Header(nextId, nextNumber).Tag("O_DA").Id(first.value.GetObject()).Text("HOLDER");
    expected.U8(TYPE_BOOLEAN).U8(1).Tag("END_");
    expected.U8(TYPE_OBJECT).Tag("O_DA").Id(second.value.GetObject()).Text("HOLDER");
    expected.U8(TYPE_BOOLEAN).U8(0).Tag("END_");
    EXPECT_EQ(Saved(io), expected.data);

    HOLDER outside;
    ASSERT_EQ(outside.GetIdHigh(), 0xFFFFFFFFu);
    FIRST_REFERENCE_DATA heap;
    heap.value.SetObject(&outside);
    const std::vector<uint8_t> bytes = Save(heap.value);
    BYTES shortOnly;
    shortOnly.U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    shortOnly.Tag("O_ID").U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).Tag("END_");
    EXPECT_EQ(bytes, shortOnly.data);
    FIRST_REFERENCE_DATA loaded;
    EXPECT_FALSE(Load(bytes, loaded));
}

// Nine items: a full first chunk and a second chunk of one, each chunk an
// object of its own written in full inside the first one's data.
TEST_F(ObjectGraphTest, VectorAcrossChunks)
{
    FIRST_REFERENCE_DATA value;
    value.value.SetObject(CreateVector());
    ASSERT_NE(value.value.GetObject(), nullptr);
    for (int32_t i = 1; i <= 9; ++i) {
        SCRIPT_VALUE item;
        item.SetInteger(i * 10);
        ASSERT_TRUE(static_cast<VECTOR*>(value.value.GetObject())->Add(item, &Main()));
    }
    auto* vector = static_cast<VECTOR*>(value.value.GetObject());
    ASSERT_NE(vector->NextChunk(), nullptr);

    BYTES second;
    second.Tag("O_DA").Id(vector->NextChunk()).Text("VECTOR").Tag("DAT_").U32(1).Int(90).Tag("NNEX").Tag("END_");
    second.Tag("END_");
    BYTES expected;
    expected.U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    expected.Tag("O_DA").Id(vector).Text("VECTOR").Tag("DAT_").U32(8);
    for (int32_t i = 1; i <= 8; ++i)
        expected.Int(i * 10);
    expected.Tag("YNEX").Add(second).Tag("END_").Tag("END_");
    const std::vector<uint8_t> bytes = Save(value.value);
    EXPECT_EQ(bytes, expected.data);

    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    auto* copy = dynamic_cast<VECTOR*>(loaded.value.GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetChainLength(), 2u);
    ASSERT_EQ(copy->TotalCount(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        bool outOfRange = false;
        EXPECT_EQ(copy->GetItem(i, outOfRange)->GetInteger(), int32_t(i + 1) * 10);
    }
}

// An event object is saved as its key and read back by it: the event of
// that key when there is one, else a new one.
TEST_F(ObjectGraphTest, EventObjectsByKey)
{
    SCRIPT_VALUE key;
    const STRING go("go");
    key.SetStringCopy(&go);
    FIRST_REFERENCE_DATA value;
    value.value.SetObject(FindOrCreateEventObject(key, &Main()));
    ASSERT_NE(value.value.GetObject(), nullptr);
    BYTES expected;
    expected.U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    expected.Tag("O_DA").Id(value.value.GetObject()).Text("_Event_").U8(TYPE_STRING).Units("go").Tag("END_");
    const std::vector<uint8_t> bytes = Save(value.value);
    EXPECT_EQ(bytes, expected.data);

    FIRST_REFERENCE_DATA same;
    ASSERT_TRUE(Load(bytes, same));
    EXPECT_EQ(same.value.GetObject(), value.value.GetObject());

    value.value.Clear();
    same.value.Clear();
    ReleaseEvents();
    FIRST_REFERENCE_DATA made;
    ASSERT_TRUE(Load(bytes, made));
    auto* event = dynamic_cast<EVENT_OBJECT*>(made.value.GetObject());
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->GetKey().Equals(key));
    EXPECT_EQ(FindEventObject(key), event);
}

// When no event object can be had for a saved event (the event objects
// stopped), a live object of the saved id stands in only when it is an
// event object: another class answering the event's class name does not.
TEST_F(ObjectGraphTest, OnlyAnEventObjectStandsInForASavedEvent)
{
    FIRST_REFERENCE_DATA impostor;
    auto* made = NewInArena<IMPOSTOR_OBJECT>();
    ASSERT_NE(made, nullptr);
    made->className = "_Event_";
    impostor.value.SetObject(made);
    BYTES bytes;
    bytes.U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    bytes.Tag("O_DA").Id(impostor.value.GetObject()).Text("_Event_").U8(TYPE_STRING).Units("go").Tag("END_");
    StopEventObjects();
    FIRST_REFERENCE_DATA loaded;
    Load(bytes.data, loaded);
    StartEventObjects();
    const bool standsIn = loaded.value.type == TYPE_OBJECT && loaded.value.GetObject() == impostor.value.GetObject();
    EXPECT_FALSE(standsIn);
}

// A process met twice in one save: in full the first time (number, owner
// name, owner record), then by number; read back as one new handle whose
// program was made by the loader and whose globals came back.
TEST_F(ObjectGraphTest, ProcessSavedTwice)
{
    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    PROCESS_ID* process = owner->GetProcess();
    FIRST_REFERENCE_DATA list;
    list.value.Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetProcessID(process);
    list.value.GetList()->AddLast(item);
    list.value.GetList()->AddLast(item);

    BYTES expected;
    expected.U8(TYPE_LIST).U32(2);
    expected.U8(TYPE_PROCESSID).Header(Manager().GetNextId(), GetNextProcessNumber()).Add(HeroProcess(process->number));
    expected.U8(TYPE_PROCESSID).Tag("O_ID").U32(process->number).Tag("END_");
    const std::vector<uint8_t> bytes = Save(list.value);
    EXPECT_EQ(bytes, expected.data);

    const uint32_t newNumber = GetNextProcessNumber();
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded)) << output;
    EXPECT_EQ(loaderCalls, 1);
    EXPECT_EQ(lastLoaderName, "Hero");
    LIST& items = *loaded.value.GetList();
    ASSERT_EQ(items.Count(), 2u);
    PROCESS_ID* copy = items.At(0).GetProcessID();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(items.At(1).GetProcessID(), copy);
    EXPECT_NE(copy, process);
    EXPECT_EQ(copy->number, newNumber);
    EXPECT_EQ(FindProcess(newNumber), copy);
    EXPECT_EQ(copy->flags, PROCESS_ID::kAlive | PROCESS_ID::kLoaded);
    EXPECT_EQ(Utf8(copy->GetName()), "Hero");
    EXPECT_STREQ(copy->GetClassName(), "ProcOwner");
    ASSERT_NE(copy->program, nullptr);
    EXPECT_EQ(copy->program->process, copy);
    auto* copyOwner = dynamic_cast<PROC_OWNER*>(copy->program->owner);
    ASSERT_NE(copyOwner, nullptr);
    EXPECT_NE(copyOwner, owner);
    EXPECT_EQ(copyOwner->GetProcess(), copy);
    SCRIPT_VALUE* a = Global(copy->program, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetInteger(), 7);
    EXPECT_EQ(GetProcessRemapCount(), 1u);
}

// Function values: a plain function names its process and 'NIL_'; a method
// names its process, 'OBJ_' and the instance it is bound to, whose class
// names the same process again, by number.
TEST_F(ObjectGraphTest, FunctionValues)
{
    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    PROCESS_ID* process = owner->GetProcess();
    SCRIPT* program = process->program;
    FUNCTION* f = program->FindFunction("f");
    SCRIPT_CLASS* c = program->FindClass("C");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(c, nullptr);
    FUNCTION* m = c->FindMethod("m");
    ASSERT_NE(m, nullptr);

    FIRST_REFERENCE_DATA plain;
    plain.value.SetFunction(nullptr, f);
    BYTES expected;
    expected.U8(TYPE_FUNCTION).Text("f").Header(Manager().GetNextId(), GetNextProcessNumber());
    expected.Add(HeroProcess(process->number)).Tag("NIL_");
    const std::vector<uint8_t> plainBytes = Save(plain.value);
    EXPECT_EQ(plainBytes, expected.data);

    FIRST_REFERENCE_DATA bound;
    bound.value.SetFunction(NewScriptableObject(c), m);
    ASSERT_NE(bound.value.GetBoundObject(), nullptr);
    auto* instance = static_cast<SCRIPTABLE_OBJECT*>(bound.value.GetBoundObject());
    SCRIPT_VALUE three;
    three.SetInteger(3);
    ASSERT_TRUE(instance->SetFieldMoving(0, three, &Main()));
    BYTES method;
    method.U8(TYPE_FUNCTION).Text("m").Header(Manager().GetNextId(), GetNextProcessNumber());
    method.Add(HeroProcess(process->number)).Tag("OBJ_");
    method.Tag("O_DA").Id(instance).Text("ScriptableObject").U32((1 + 5) * 12);
    method.Tag("DAT_").Tag("YCLD").Text("C").Tag("O_ID").U32(process->number).Tag("END_");
    method.U16(1).Int(3).Tag("END_").Tag("END_");
    const std::vector<uint8_t> methodBytes = Save(bound.value);
    EXPECT_EQ(methodBytes, method.data);

    FIRST_REFERENCE_DATA plainCopy;
    ASSERT_TRUE(Load(plainBytes, plainCopy)) << output;
    ASSERT_EQ(plainCopy.value.type, TYPE_FUNCTION);
    EXPECT_EQ(plainCopy.value.GetBoundObject(), nullptr);
    FUNCTION* loadedF = plainCopy.value.GetFunction();
    ASSERT_NE(loadedF, nullptr);
    EXPECT_NE(loadedF, f);
    ASSERT_NE(loadedF->owner, nullptr);
    EXPECT_NE(loadedF->owner, process);
    EXPECT_EQ(loadedF, loadedF->owner->program->FindFunction("f"));

    FIRST_REFERENCE_DATA methodCopy;
    ASSERT_TRUE(Load(methodBytes, methodCopy)) << output;
    ASSERT_EQ(methodCopy.value.type, TYPE_FUNCTION);
    auto* loadedInstance = AsScriptableObject(methodCopy.value.GetBoundObject());
    ASSERT_NE(loadedInstance, nullptr);
    EXPECT_NE(loadedInstance, static_cast<SCRIPTABLE_OBJECT*>(bound.value.GetBoundObject()));
    SCRIPT_CLASS* loadedClass = loadedInstance->GetScriptClass();
    ASSERT_NE(loadedClass, nullptr);
    EXPECT_NE(loadedClass, c);
    EXPECT_EQ(methodCopy.value.GetFunction(), loadedClass->FindMethod("m"));
    SCRIPT_VALUE x;
    ASSERT_TRUE(loadedInstance->GetField(0, &x));
    EXPECT_EQ(x.GetInteger(), 3);
    // Two loads, two processes: each save had its own header.
    EXPECT_EQ(loaderCalls, 2);
}

// A script-class instance that is not bound to a function, in a list with
// itself: one full form, one short form.
TEST_F(ObjectGraphTest, ScriptClassInstanceInAList)
{
    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    SCRIPT_CLASS* c = owner->GetScript()->FindClass("C");
    ASSERT_NE(c, nullptr);
    FIRST_REFERENCE_DATA list;
    list.value.Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetObject(NewScriptableObject(c));
    ASSERT_NE(item.GetObject(), nullptr);
    list.value.GetList()->AddLast(item);
    list.value.GetList()->AddLast(item);
    auto* instance = static_cast<SCRIPTABLE_OBJECT*>(list.value.GetList()->At(0).GetObject());
    SCRIPT_VALUE self;
    self.SetObject(instance);
    ASSERT_TRUE(instance->SetFieldMoving(0, self, &Main()));

    PROCESS_ID* process = owner->GetProcess();
    BYTES expected;
    expected.U8(TYPE_LIST).U32(2).U8(TYPE_OBJECT).Header(Manager().GetNextId(), GetNextProcessNumber());
    expected.Tag("O_DA").Id(instance).Text("ScriptableObject").U32(72).Tag("DAT_").Tag("YCLD").Text("C");
    expected.Add(HeroProcess(process->number)).U16(1).U8(TYPE_OBJECT).Tag("O_ID").Id(instance).Tag("END_");
    expected.Tag("END_").Tag("END_");
    expected.U8(TYPE_OBJECT).Tag("O_ID").Id(instance).Tag("END_");
    const std::vector<uint8_t> bytes = Save(list.value);
    EXPECT_EQ(bytes, expected.data);

    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded)) << output;
    LIST& items = *loaded.value.GetList();
    ASSERT_EQ(items.Count(), 2u);
    SCRIPTABLE_OBJECT* copy = AsScriptableObject(items.At(0).GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(items.At(1).GetObject(), copy);
    EXPECT_EQ(copy->GetSize(), 72u);
    SCRIPT_VALUE field;
    ASSERT_TRUE(copy->GetField(0, &field));
    EXPECT_EQ(field.GetObject(), copy);
}

// Saving a process with no owner reports false; a header already written
// stays. A null process writes nothing.
TEST_F(ObjectGraphTest, ProcessWithoutOwner)
{
    PROCESS_ID* bare = NewProcessID(nullptr);
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_FALSE(SaveProcessID(nullptr, &io, &saved));
    EXPECT_EQ(io.GetSize(), 0u);
    const uint64_t nextId = Manager().GetNextId();
    const uint32_t nextNumber = GetNextProcessNumber();
    EXPECT_FALSE(SaveProcessID(bare, &io, &saved));
    BYTES header;
    header.Header(nextId, nextNumber);
    EXPECT_EQ(Saved(io), header.data);
}

// Streams built by hand that a writer never makes.
struct HOSTILE_CASE {
    const char* name;
    BYTES bytes;
};

// Every prefix of a good save fails without a crash, and so do the
// hand-made hostile streams; nothing is left behind that a flush and a
// collection do not clear.
TEST_F(ObjectGraphTest, HostileStreamsAreRefused)
{
    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    PROCESS_ID* process = owner->GetProcess();
    SCRIPT_CLASS* c = owner->GetScript()->FindClass("C");
    FIRST_REFERENCE_DATA list;
    list.value.Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetProcessID(process);
    list.value.GetList()->AddLast(item);
    SCRIPT_VALUE method;
    method.SetFunction(NewScriptableObject(c), c->FindMethod("m"));
    list.value.GetList()->AddLast(method);
    const std::vector<uint8_t> good = Save(list.value);
    {
        FIRST_REFERENCE_DATA loaded;
        ASSERT_TRUE(Load(good, loaded)) << output;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        FIRST_REFERENCE_DATA loaded;
        EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + cut), loaded)) << cut;
        Flush();
    }

    const uint32_t number = process->number;
    std::vector<HOSTILE_CASE> cases = {
        {"unknown tag", BYTES().U8(TYPE_OBJECT).Tag("XXXX").Tag("END_")},
        {"short form before any full form", BYTES().U8(TYPE_OBJECT).Header(0, 0).Tag("O_ID").U32(0).U32(0).Tag("END_")},
        {"unknown class", BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("NO_SUCH_CLASS").Tag("END_")},
        {"class text without end", BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).U8('A')},
        {"process short form unknown", BYTES().U8(TYPE_PROCESSID).Tag("PIAL").U32(0).Tag("O_ID").U32(number).Tag("END_")},
        {"process unknown tag", BYTES().U8(TYPE_PROCESSID).Tag("O_XX").Tag("END_")},
        {"process name with ..", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("../Hero").Add(HeroOwnerRecord(process->number)).Tag("END_")},
        {"process name inside ..", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("Levels/../../Hero").Tag("END_")},
        {"process name absolute", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("/Hero").Tag("END_")},
        {"process name backslash", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("\\Hero").Tag("END_")},
        {"process name drive", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("C:Hero").Tag("END_")},
        {"process name empty", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("").Tag("END_")},
        {"process name unknown", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("Nobody").Tag("END_")},
        {"process owner class unknown", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("Hero").Text("NOBODY").Tag("END_")},
        {"two full forms in one process reference",
         BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).Units("Nobody").Tag("O_DA").U32(2).Tag("END_")},
        {"process string length huge", BYTES().U8(TYPE_PROCESSID).Tag("O_DA").U32(1).U32(0xFFFFFFF0u)},
        // Instances: the field count decides, the size must agree with it,
        // and a class's field count must be the one saved.
        {"instance count over the cap",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32((65535 + 5) * 12)
             .Tag("DAT_").Tag("NCLD").U16(65535).Tag("END_").Tag("END_")},
        {"instance size smaller than its count",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32((1 + 5) * 12)
             .Tag("DAT_").Tag("NCLD").U16(100).Tag("END_").Tag("END_")},
        {"instance size not a value size",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32(61)
             .Tag("DAT_").Tag("NCLD").U16(0).Tag("END_").Tag("END_")},
        {"instance count not the class's",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32((2 + 5) * 12)
             .Tag("DAT_").Tag("YCLD").Text("C").Add(HeroProcess(process->number)).U16(2).Int(1).Int(2).Tag("END_").Tag("END_")},
        {"instance class unknown",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32(72)
             .Tag("DAT_").Tag("YCLD").Text("Nope").Add(HeroProcess(process->number)).U16(1).Int(1).Tag("END_").Tag("END_")},
        {"instance second block larger",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32(72)
             .Tag("DAT_").Tag("NCLD").U16(1).Int(1).Tag("DAT_").Tag("NCLD").U16(2).Int(1).Int(2).Tag("END_").Tag("END_")},
        {"instance without block", BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("ScriptableObject").U32(60).Tag("END_").Tag("END_")},
        // A game object lives outside the arena: never written in full.
        {"game object in full", BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("PROC_OWNER").Tag("END_")},
        {"vector chunk count over 8",
         BYTES().U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(1).Text("VECTOR").Tag("DAT_").U32(9).Tag("END_")},
        {"list count huge", BYTES().U8(TYPE_LIST).U32(0x7FFFFFFF).Int(1)},
    };
    for (const HOSTILE_CASE& c : cases) {
        const int callsBefore = loaderCalls;
        FIRST_REFERENCE_DATA loaded;
        EXPECT_FALSE(Load(c.bytes.data, loaded)) << c.name;
        if (std::strstr(c.name, "process name") && std::strcmp(c.name, "process name unknown") != 0) {
            EXPECT_EQ(loaderCalls, callsBefore) << c.name << ": a refused name never reaches the loader";
        }
        Flush();
    }
    // Failed process loads left no handle behind; the processes that loaded
    // whole before a later part of their save failed keep running, each with
    // its owner.
    Flush();
    for (PROCESS_ID* listed : ProcessList()) {
        EXPECT_FALSE(listed->HasEnded());
        EXPECT_NE(listed->GetOwner(), nullptr);
    }
    EXPECT_EQ(PROC_OWNER::Live().size(), ProcessList().size());
}

// A loaded owner whose own data names another process than the one being
// loaded fails the load; deleting it ends only the handle made for it.
TEST_F(ObjectGraphTest, OwnerNamingAnotherProcessFails)
{
    BYTES bytes;
    bytes.U8(TYPE_PROCESSID).Header(0, 0).Tag("O_DA").U32(1).Units("Hero").Text("PROC_OWNER");
    bytes.Tag("P_ID").Add(HeroProcess(2)).Tag("END_");
    bytes.Tag("GBL_").Text("a").Int(7).Tag("END_").Tag("END_");
    FIRST_REFERENCE_DATA loaded;
    EXPECT_FALSE(Load(bytes.data, loaded));
    ASSERT_EQ(ProcessList().size(), 2u);
    PROCESS_ID* first = ProcessList()[0];
    PROCESS_ID* other = ProcessList()[1];
    EXPECT_TRUE(first->HasEnded());
    EXPECT_FALSE(other->HasEnded());
    EXPECT_EQ(Utf8(other->GetName()), "Hero");
    FlushDeletedObjects();
    ASSERT_EQ(ProcessList().size(), 1u);
    EXPECT_EQ(ProcessList()[0], other);
    EXPECT_EQ(PROC_OWNER::Live().size(), 1u);
}

// A loaded owner whose own data names another process than the one being
// loaded fails the load, and deleting it does not end that other process.
TEST_F(ObjectGraphTest, FailedProcessLoadQueuesItsOwner)
{
    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    PROCESS_ID* process = owner->GetProcess();
    // The owner's data ends early: its load fails after the owner exists.
    BYTES cut;
    cut.U8(TYPE_PROCESSID).Header(0, 0).Tag("O_DA").U32(process->number).Units("Hero").Text("PROC_OWNER");
    cut.Tag("P_ID").Tag("O_ID").U32(process->number).Tag("END_").Tag("DATA");
    FIRST_REFERENCE_DATA loaded;
    const size_t before = ProcessList().size();
    EXPECT_FALSE(Load(cut.data, loaded));
    ASSERT_EQ(ProcessList().size(), before + 1);
    PROCESS_ID* failed = ProcessList().back();
    EXPECT_TRUE(failed->HasEnded());
    EXPECT_EQ(DeletionQueue().size(), 1u);
    EXPECT_STREQ(failed->GetClassName(), "UNKNOWN");
    FlushDeletedObjects();
    EXPECT_EQ(ProcessList().size(), before);
    EXPECT_FALSE(process->HasEnded());
    EXPECT_EQ(PROC_OWNER::Live().size(), 1u);
}

// Only a scripted object owns a process: an owner class of a value the
// collector owns (read whole or not) fails the owner's load and leaves the
// program without an owner, so no collection leaves it pointing at an
// object that moved or went.
TEST_F(ObjectGraphTest, OnlyAScriptedObjectBecomesAProcessOwner)
{
    for (const char* className : {"HASHMAP", "HASHMAP::ENTRY", "VECTOR"}) {
        for (const bool whole : {false, true}) {
            PROCESS_ID* process = NewProcessID(nullptr);
            SCRIPT* program = CreateScriptFromData(reinterpret_cast<const uint8_t*>(kHeroSource),
                                                   uint32_t(std::strlen(kHeroSource)), process);
            ASSERT_NE(program, nullptr);
            BYTES bytes;
            bytes.Text(className).Tag("DATA").U8(TYPE_STRING).Units("key").U8(TYPE_STRING).Units("value");
            bytes.Tag(whole ? "END_" : "XXXX");
            IO_MEM_EXTERNAL in(bytes.data.data(), uint32_t(bytes.data.size()), false);
            EXPECT_FALSE(program->LoadOwner(in, &Main())) << className << whole;
            EXPECT_EQ(program->owner, nullptr) << className << whole;
            if (MEMORY_MANAGER* manager = GetMemoryManager())
                manager->DropProcess(process);
            delete process;
            if (MEMORY_MANAGER* manager = GetMemoryManager())
                manager->Collect();
        }
    }
}

// A chain of objects deeper than a load can follow does not save; one
// within it saves and loads whole. Deeply nested hostile references stop
// at the same depth without exhausting the stack.
TEST_F(ObjectGraphTest, DeepGraphs)
{
    FIRST_REFERENCE_DATA head;
    for (int i = 0; i < 60; ++i) {
        HOLDER* holder = NewInArena<HOLDER>();
        ASSERT_NE(holder, nullptr);
        if (head.value.type == TYPE_OBJECT)
            holder->held.SetObject(head.value.GetObject());
        else
            holder->held.SetInteger(-1);
        head.value.Clear();
        head.value.SetObject(holder);
    }
    const std::vector<uint8_t> bytes = Save(head.value);
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    NATIVE_OBJECT* walk = loaded.value.GetObject();
    for (int i = 1; i < 60; ++i) {
        ASSERT_NE(walk, nullptr);
        walk = static_cast<HOLDER*>(walk)->held.GetObject();
    }
    EXPECT_EQ(static_cast<HOLDER*>(walk)->held.GetInteger(), -1);

    // The writer goes by ids, not by where objects live: a chain of 300
    // objects with arena-like ids, made outside the small test arena.
    std::vector<std::unique_ptr<HOLDER>> deep(300);
    for (size_t i = 0; i < deep.size(); ++i) {
        deep[i] = std::make_unique<HOLDER>();
        deep[i]->SetId(i + 1);
        if (i > 0)
            deep[i]->held.SetObject(deep[i - 1].get());
    }
    FIRST_REFERENCE_DATA top;
    top.value.SetObject(deep.back().get());
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_FALSE(top.value.Save(io, &saved));
    top.value.Clear();
    saved.GetList().Clear();

    BYTES objects;
    for (uint32_t i = 0; i < 5000; ++i)
        objects.U8(TYPE_OBJECT).Tag("O_DA").U32(0).U32(i).Text("HOLDER");
    FIRST_REFERENCE_DATA deepObject;
    EXPECT_FALSE(Load(objects.data, deepObject));

    BYTES processes;
    processes.U8(TYPE_PROCESSID).Header(0, 0);
    for (uint32_t i = 0; i < 1000; ++i)
        processes.Tag("O_DA").U32(i).Units("Hero").Text("PROC_OWNER").Tag("P_ID");
    FIRST_REFERENCE_DATA deepProcess;
    EXPECT_FALSE(Load(processes.data, deepProcess));
    FlushDeletedObjects();
    EXPECT_TRUE(ProcessList().empty());
    EXPECT_TRUE(PROC_OWNER::Live().empty());
}

// The remap tables belong to one save: a short form of another save's
// object, read after that save's header, is not resolved.
TEST_F(ObjectGraphTest, RemapTablesHoldOneSave)
{
    FIRST_REFERENCE_DATA value;
    value.value.SetObject(NewInArena<HOLDER>());
    ASSERT_NE(value.value.GetObject(), nullptr);
    const std::vector<uint8_t> bytes = Save(value.value);
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    EXPECT_EQ(GetObjectRemapCount(), 1u);
    BYTES again;
    again.U8(TYPE_OBJECT).Header(0, 0).Tag("O_ID").Id(value.value.GetObject()).Tag("END_");
    FIRST_REFERENCE_DATA second;
    EXPECT_FALSE(Load(again.data, second));
    EXPECT_EQ(GetObjectRemapCount(), 0u);
    // Without a header the previous save's mappings still answer.
    ASSERT_TRUE(Load(bytes, loaded));
    BYTES byId;
    byId.U8(TYPE_OBJECT).Tag("O_ID").Id(value.value.GetObject()).Tag("END_");
    FIRST_REFERENCE_DATA third;
    ASSERT_TRUE(Load(byId.data, third));
    EXPECT_EQ(third.value.GetObject(), loaded.value.GetObject());
}

}  // namespace
