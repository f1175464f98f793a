// Script-defined classes: inheritance and overriding, method and field
// numbering, the class record, and instances (size, class names, IsA and
// _IsInstanceOf, dropping the class's process, saving and loading).
#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

// A method declared with n parameters counts n + 1 (self).
FUNCTION* Declare(SCRIPT_CLASS& c, const char* name, uint8_t parameters)
{
    // The sum is computed as an int and cut back to a byte, so 254 is the largest count that fits;
    // 255 would wrap to 0. The result is null when the name is already a field's.
    return c.AddMethod(name, uint8_t(parameters + 1), nullptr);
}

}  // namespace

class ScriptClassTest : public ScriptTest {};

TEST_F(ScriptClassTest, OverridesKeepTheParentsMethodNumber)
{
    SCRIPT_CLASS a("A"), b("B"), c("C");
    FUNCTION* af = Declare(a, "f", 1);
    FUNCTION* ag = Declare(a, "g", 0);
    // SetParent builds B's inherited methods from what A holds at that moment, so A's f and g have
    // to be declared first. A method added to A later reaches B only through another SetParent
    // with the same parent.
    ASSERT_TRUE(b.SetParent(&a));
    FUNCTION* bf = Declare(b, "f", 1);
    FUNCTION* bh = Declare(b, "h", 0);
    ASSERT_TRUE(c.SetParent(&b));

    struct CASE {
        const char* what;
        const SCRIPT_CLASS* scriptClass;
        uint32_t number;
        FUNCTION* expected;
    };
    // A: own f = 0, g = 1. B: inherited f (B's), g; own f = 2, h = 3.
    // C: inherited B's inherited (f, g) then B's own (f, h).
    const CASE cases[] = {
        {"A 0 is its f", &a, 0, af},
        {"A 1 is its g", &a, 1, ag},
        {"A 2 is past its methods", &a, 2, nullptr},
        {"B 0 is B's f (override)", &b, 0, bf},
        {"B 1 is A's g", &b, 1, ag},
        {"B 2 is B's own f", &b, 2, bf},
        {"B 3 is B's h", &b, 3, bh},
        {"B 4 is past its methods", &b, 4, nullptr},
        {"C 0 is B's f", &c, 0, bf},
        {"C 3 is B's h", &c, 3, bh},
        {"the method bit is ignored", &b, 0x8003, bh},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.what);
        // Compares addresses, not names: A's f and B's f share a name, and only the pointer tells
        // which of them a number leads to.
        EXPECT_EQ(k.scriptClass->GetMethod(k.number), k.expected);
    }
    // A method's index is its own number with bit 0x8000 set. B's f answers to 0 through the
    // override and to 2 as an own method, and its index records the latter: 0x8000 + 2.
    EXPECT_EQ(af->index, 0x8000);
    EXPECT_EQ(bf->index, 0x8002);
    EXPECT_EQ(bh->index, 0x8003);
    // Two inherited plus two own. An override does not merge the entries, so f counts twice in B.
    // C declares nothing, so its four are all of B's.
    EXPECT_EQ(b.GetMethodCount(), 4u);
    EXPECT_EQ(c.GetMethodCount(), 4u);
}

TEST_F(ScriptClassTest, ADifferentParameterCountDoesNotOverride)
{
    SCRIPT_CLASS a("A"), b("B");
    FUNCTION* af = Declare(a, "f", 1);
    ASSERT_TRUE(b.SetParent(&a));
    // With self, B's f counts 3 and A's counts 2. An override needs both name and count to match,
    // so B's f leaves number 0 to A and takes the next one, 1.
    FUNCTION* bf = Declare(b, "f", 2);
    EXPECT_EQ(b.GetMethod(0), af);
    EXPECT_EQ(b.GetMethod(1), bf);
    // By name: own methods first, then inherited ones.
    EXPECT_EQ(b.FindMethod("f"), bf);
    EXPECT_EQ(b.FindMethod(STRING("f")), bf);
    // The second argument counts self too, so 2 finds the f declared with one parameter, past B's
    // own f of count 3.
    EXPECT_EQ(b.FindMethod("f", 2), af);
    EXPECT_EQ(b.FindMethod("f", 3), bf);
    EXPECT_EQ(b.FindMethod("nothing"), nullptr);
    // Declaring the same method again reuses it.
    EXPECT_EQ(Declare(b, "f", 2), bf);
    EXPECT_EQ(b.ownMethods.size(), 1u);
}

TEST_F(ScriptClassTest, FieldsAreNumberedThroughTheChain)
{
    SCRIPT_CLASS a("A"), b("B");
    FIELD* fa = a.AddField("a");
    FIELD* fb = a.AddField("b");
    ASSERT_TRUE(b.SetParent(&a));
    // Added after SetParent, so its number continues from A's two fields and becomes 2.
    FIELD* fc = b.AddField("c");
    ASSERT_TRUE(fa && fb && fc);
    EXPECT_EQ(fa->number, 0);
    EXPECT_EQ(fb->number, 1);
    EXPECT_EQ(fc->number, 2);
    EXPECT_EQ(b.GetTotalFieldCount(), 3);
    // An instance without fields takes 60 bytes and each field adds 12: 60 + 3 * 12 = 96.
    EXPECT_EQ(b.GetInstanceSize(), 96u);
    EXPECT_EQ(b.FindFieldByNumber(0), fa);
    EXPECT_EQ(b.FindFieldByNumber(2), fc);
    EXPECT_EQ(b.FindFieldByNumber(3), nullptr);
    EXPECT_EQ(b.FindField("b"), fb);
    EXPECT_EQ(a.FindField("c"), nullptr);

    Declare(a, "m", 0);
    ASSERT_TRUE(b.SetParent(&a));  // the same parent again: B inherits m now
    struct CASE {
        const char* what;
        SCRIPT_CLASS* scriptClass;
        const char* name;
        FIELD* expected;
    };
    // Gives c a class name first, so that the check after the loop can tell that adding c again
    // cleared it.
    fc->SetClassName("Vector");
    // A null result means the name was refused. Only a field of the class itself may be added
    // again, and that returns the existing FIELD instead of a second one.
    const CASE cases[] = {
        {"an ancestor's field", &b, "a", nullptr},
        {"a method's name", &b, "m", nullptr},
        {"an own field again, its class name cleared", &b, "c", fc},
        {"an empty name", &b, "", nullptr},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.scriptClass->AddField(k.name), k.expected);
    }
    EXPECT_STREQ(fc->className, "");
    // A method may not take a field's name, of the class or an ancestor.
    EXPECT_EQ(Declare(b, "c", 0), nullptr);
    EXPECT_EQ(Declare(b, "a", 0), nullptr);
}

TEST_F(ScriptClassTest, ParentsAndDeclarations)
{
    SCRIPT_CLASS a("A"), b("B"), other("O");
    EXPECT_TRUE(b.SetParent(&a));
    EXPECT_TRUE(b.SetParent(&a));  // the same parent again rebuilds
    // B already has a parent, and a different one is refused rather than replacing it; B still
    // inherits from A below.
    EXPECT_FALSE(b.SetParent(&other));
    EXPECT_FALSE(a.SetParent(&b));  // would inherit from itself
    EXPECT_TRUE(b.IsOrInherits("A"));
    EXPECT_FALSE(a.IsOrInherits("B"));

    FUNCTION* run = Declare(a, "run", 0);
    int32_t counter = 3;
    // The counter supplies the number in the name and goes up by one per new method: 3 gives
    // "3_run", 4 gives "4" as there is no enclosing function, and 5 is left. Unlike in Declare,
    // the parameter count is passed as it should be stored.
    FUNCTION* inside = a.AddLambdaMethod(run, counter, 1, nullptr);
    FUNCTION* outside = a.AddLambdaMethod(nullptr, counter, 2, nullptr);
    ASSERT_TRUE(inside && outside);
    EXPECT_STREQ(inside->name, "3_run");
    EXPECT_STREQ(outside->name, "4");
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(inside->index, 0x8001);
    EXPECT_EQ(outside->parameterCount, 2);
    // Starting from 3 again produces the name "3_run" with the same count, so the existing method
    // comes back. This lets a repeated pass over the same source find its lambdas.
    int32_t again = 3;
    EXPECT_EQ(a.AddLambdaMethod(run, again, 1, nullptr), inside);

    run->SetDeclared(true);
    a.declared = 1;
    FIELD* f = a.AddField("x");
    // One flag that must outlive the reset and one that must not: ResetDeclarations drops
    // kTypedInThisPass and keeps kConstant.
    f->flags = FIELD::kConstant | FIELD::kTypedInThisPass;
    a.ResetDeclarations();
    EXPECT_EQ(a.declared, 0);
    EXPECT_EQ(run->declared, 0);
    EXPECT_EQ(f->flags, FIELD::kConstant);

    PROCESS_ID* process = AsProcess(&g_processes[1]);
    // Binding reaches the methods as well: run's owner becomes the same process as the class's.
    a.BindProcess(process);
    EXPECT_EQ(a.process, process);
    EXPECT_EQ(run->owner, process);
}

// The class record of the compiled form, from its name on.
TEST_F(ScriptClassTest, ClassRecordBytes)
{
    SCRIPT_CLASS k("K");
    k.AddField("x");
    k.AddField("y");
    FUNCTION* m = Declare(k, "m", 0);
    m->resultType = TYPE_NIL;
    m->codeStart = 5;
    m->codeEnd = 20;
    IO_MEM io;
    ASSERT_TRUE(k.Save(io));
    // Numbers are stored low byte first. Fields appear only as a count, so the names x and y are
    // not in the record. After m's name come the result type, code start 5, code end 20, index
    // 0x8000 and the parameter count 1 (self alone): 28 bytes in total.
    const std::vector<uint8_t> expected = {
        'K', 0,                                                      // name
        0, 0, 0, 0,                                                  // reserved
        2, 0, 0, 0,                                                  // own fields
        1, 0, 0, 0,                                                  // own methods
        'm', 0, 0, 5, 0, 0, 0, 20, 0, 0, 0, 0x00, 0x80, 1,           // m
    };
    EXPECT_EQ(Bytes(io), expected);

    SCRIPT_CLASS parent("P");
    FUNCTION* pm = Declare(parent, "m", 0);
    SCRIPT_CLASS read;
    // The parent is set before loading so that the loaded m, with the same name and count, can
    // take over number 0 from P's m.
    ASSERT_TRUE(read.SetParent(&parent));
    ASSERT_TRUE(read.Load(io));
    EXPECT_STREQ(read.name, "K");
    EXPECT_EQ(read.fields.size(), 2u);
    EXPECT_EQ(read.fields[1]->number, 1 + 0);
    ASSERT_EQ(read.ownMethods.size(), 1u);
    EXPECT_EQ(read.GetMethod(0), read.ownMethods[0].get());  // overrides P's m
    EXPECT_NE(read.GetMethod(0), pm);

    // Short records and impossible counts are refused.
    const std::vector<uint8_t> full = expected;
    // The cuts fall in different parts: 1 leaves the name without its terminator, 5 ends inside
    // the reserved bytes, 13 ends inside the method count, and the last loses only m's parameter
    // count.
    for (size_t cut : {size_t(1), size_t(5), size_t(13), full.size() - 1}) {
        SCOPED_TRACE(cut);
        IO_MEM shortIo;
        shortIo.Append(full.data(), uint32_t(cut));
        SCRIPT_CLASS partial;
        EXPECT_FALSE(partial.Load(shortIo));
    }
    std::vector<uint8_t> manyFields = full;
    // The field count starts at offset 6, after two name bytes and four reserved ones, so this
    // makes it 65535. Fields take no further bytes in the record, so the refusal comes from the
    // count itself and not from data running out.
    manyFields[6] = 0xFF;
    manyFields[7] = 0xFF;
    IO_MEM manyIo;
    manyIo.Append(manyFields.data(), uint32_t(manyFields.size()));
    SCRIPT_CLASS tooMany;
    EXPECT_FALSE(tooMany.Load(manyIo));
}

namespace {

// What LookUp answers with. It is a global because the lookup is installed as a plain function,
// which can carry no state of its own.
SCRIPT* g_lookupProgram = nullptr;
SCRIPT* LookUp(PROCESS_ID* process)
{
    return process == AsProcess(&g_processes[0]) ? g_lookupProgram : nullptr;
}

}  // namespace

TEST_F(ScriptClassTest, Instances)
{
    SCRIPT_CLASS a("A", AsProcess(&g_processes[0])), b("B", AsProcess(&g_processes[0]));
    a.AddField("a");
    a.AddField("b");
    ASSERT_TRUE(b.SetParent(&a));
    b.AddField("c");

    SCRIPTABLE_OBJECT* object = NewScriptableObject(&b);
    ASSERT_NE(object, nullptr);
    // Registers the address of the variable, not its value, so that a collection that moves the
    // instance can update the pointer.
    LOCAL_ROOT root(&Main(), &object);
    EXPECT_EQ(object->GetFieldCount(), 3);
    EXPECT_EQ(object->GetSize(), 96u);
    EXPECT_TRUE(object->IsScripted());
    EXPECT_STREQ(object->GetClassName(), "B");
    EXPECT_FALSE(object->SetClass(&a));  // only once

    struct IS_A {
        const char* name;
        bool isA;
        bool instanceOf;
    };
    // The two questions differ on "ScriptableObject": IsA also accepts the native class, while
    // _IsInstanceOf knows script classes only. The entry "b" shows that names are case-sensitive.
    const IS_A names[] = {
        {"ScriptableObject", true, false}, {"B", true, true}, {"A", true, true}, {"C", false, false}, {"b", false, false},
    };
    for (const IS_A& k : names) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(object->IsA(k.name), k.isA);
        SCRIPT_VALUE argument;
        const STRING text(k.name);
        argument.SetStringCopy(&text);
        // The return value only says that the call went through; the answer itself is left in the
        // thread's result. A non-string argument makes the call fail, as checked after the loop.
        ASSERT_TRUE(ScriptableObjectNatives[0].function(&argument, &Main(), object));
        ASSERT_EQ(Main().result.type, TYPE_BOOLEAN);
        EXPECT_EQ(Main().result.GetBoolean(), k.instanceOf);
    }
    SCRIPT_VALUE number;
    number.SetInteger(1);
    EXPECT_FALSE(ScriptableObjectNatives[0].function(&number, &Main(), object));

    // Fields: a bad number fails without effect; a read gives an owned copy.
    SCRIPT_VALUE value;
    value.SetInteger(7);
    EXPECT_TRUE(object->SetField(2, &value, &Main()));
    EXPECT_FALSE(object->SetField(3, &value, &Main()));
    SCRIPT_VALUE out;
    EXPECT_TRUE(object->GetField(2, &out));
    EXPECT_EQ(out.GetInteger(), 7);
    EXPECT_FALSE(object->GetField(3, &out));
    const STRING text("hi");
    SCRIPT_VALUE reference;
    // The text is a local of this test, so the value is marked as borrowing it and must not free
    // it.
    reference.flags |= SCRIPT_VALUE::kReference;
    reference.SetString(const_cast<STRING*>(&text));
    EXPECT_TRUE(object->SetField(0, &reference, &Main()));
    object->GetField(0, &out);
    ASSERT_EQ(out.type, TYPE_STRING);
    EXPECT_FALSE(out.IsReference());
    EXPECT_NE(out.GetString(), &text);  // the field keeps its own copy
    EXPECT_EQ(Utf8(*out.GetString()), "hi");
    // Each field the class knows: its name, " ", the value's own
    // description, " ".
    STRING described;
    object->Describe(described);
    SCRIPT_VALUE unset;
    // At this point out still holds field 0, and b was never set, so a fresh value describes it.
    // Field 2 is read into out afterwards for the last piece.
    std::string expected = "a " + Utf8(out.Describe()) + " b " + Utf8(unset.Describe()) + " c ";
    object->GetField(2, &out);
    expected += Utf8(out.Describe()) + " ";
    EXPECT_EQ(Utf8(described), expected);

    // Saved and loaded through the process's program, which names the class.
    auto program = std::make_unique<COMPILED>(true);
    g_lookupProgram = program.get();
    SetProcessProgramLookup(LookUp);
    auto owned = std::make_unique<SCRIPT_CLASS>("B", AsProcess(&g_processes[0]));
    // This stand-alone B has no parent, yet its three fields match the saved instance's two
    // inherited plus one own. The load finds the class by name and needs the counts to agree.
    owned->AddUnnamedFields(3);
    program->classes.push_back(std::move(owned));
    IO_MEM io;
    ASSERT_TRUE(object->Save(io, nullptr));
    const std::vector<uint8_t> saved = Bytes(io);
    ASSERT_GE(saved.size(), 12u);
    // Tags are stored as numbers, low byte first, so they read backwards here: DAT_, then YCLD,
    // and END_ at the end. The size check above keeps both iterator ranges inside the data.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 8),
              (std::vector<uint8_t>{'_', 'T', 'A', 'D', 'D', 'L', 'C', 'Y'}));
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), (std::vector<uint8_t>{'_', 'D', 'N', 'E'}));
    SCRIPTABLE_OBJECT* copy = NewScriptableObjectSized(96);
    ASSERT_NE(copy, nullptr);
    LOCAL_ROOT copyRoot(&Main(), &copy);
    ASSERT_NE(copy->Load(io, &Main()), nullptr);
    // The class comes from the program the lookup returned, not from the local b that the instance
    // was created with.
    EXPECT_EQ(copy->GetScriptClass(), program->classes[0].get());
    EXPECT_EQ(copy->GetFieldCount(), 3);
    copy->GetField(2, &out);
    EXPECT_EQ(out.GetInteger(), 7);

    // A class the program lacks fails the load.
    program->classes[0]->SetName("Other");
    IO_MEM again;
    again.Append(saved.data(), uint32_t(saved.size()));
    SCRIPTABLE_OBJECT* orphan = NewScriptableObjectSized(96);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Load(again, &Main()), nullptr);
    // The lookup and the global are cleared before the program is destroyed at the end of the
    // test, or later loads would reach a dead object.
    SetProcessProgramLookup(nullptr);
    g_lookupProgram = nullptr;

    // The class's process ends: the instance keeps its values, not its class.
    Manager().DropProcess(AsProcess(&g_processes[0]));
    EXPECT_EQ(object->GetScriptClass(), nullptr);
    EXPECT_STREQ(object->GetClassName(), "???CLASS???");
    EXPECT_TRUE(object->IsA("ScriptableObject"));
    EXPECT_FALSE(object->IsA("B"));
    // The count and the values live in the instance, so they can still be read without a class.
    EXPECT_EQ(object->GetFieldCount(), 3);
    EXPECT_TRUE(object->GetField(2, &out));
    EXPECT_EQ(out.GetInteger(), 7);
}

TEST_F(ScriptClassTest, SizedInstancesRefuseImpossibleSizes)
{
    // A size must be at least 60 and a multiple of 12: 59 is too small, and 61 leaves a remainder
    // of 1. The arena-sized request at the end is rounded down to a multiple of 12, so only its
    // size can be the reason for refusal.
    EXPECT_EQ(NewScriptableObjectSized(59), nullptr);
    EXPECT_EQ(NewScriptableObjectSized(61), nullptr);
    SCRIPTABLE_OBJECT* empty = NewScriptableObjectSized(60);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetFieldCount(), 0);
    EXPECT_EQ(empty->GetSize(), 60u);
    // Bigger than the whole arena.
    EXPECT_EQ(NewScriptableObjectSized(kArenaSize * 2 - (kArenaSize * 2) % 12), nullptr);
}
