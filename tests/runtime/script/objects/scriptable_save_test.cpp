// Saving and loading a scripted object: the bytes of its record worked out
// by hand, a round trip through its process reference, and hostile
// streams (truncated, wrong tags, counts that do not match).
#include "tests/runtime/script/objects/scriptable_fixture.h"

#include <cstring>
#include <map>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "tests/support/object_links.h"

namespace {

// Little-endian bytes built by hand.
struct BYTES {
    // Every builder method appends at the end and returns the same object, so the order of a
    // chained call is the order of the bytes.
    std::vector<uint8_t> v;
    // Four characters as they lie in the stream (a tag's characters reversed).
    BYTES& Chars(const char* text, size_t n)
    {
        v.insert(v.end(), text, text + n);
        return *this;
    }
    // The text must hold at least four characters, already in stored order: Tag("ATAD") appends 41
    // 54 41 44, which read as a little-endian number is 0x44415441, the characters 'DATA'.
    BYTES& Tag(const char* stored) { return Chars(stored, 4); }
    BYTES& U8(uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    BYTES& U32(uint32_t x)
    {
        // The lowest byte goes first and the cast drops the higher bits: 7 becomes 07 00 00 00.
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
    BYTES& Raw(std::initializer_list<uint8_t> bytes)
    {
        v.insert(v.end(), bytes);
        return *this;
    }
    // The short reference of process n: 'O_ID', n, 'END_'.
    BYTES& ShortProcess(uint32_t n) { return Tag("DI_O").U32(n).Tag("_DNE"); }
    // An unbound function value of process n: code 5, the name, the
    // process, 'NIL_'.
    BYTES& Function(const char* name, uint32_t n)
    {
        U8(5);
        // The length counts the terminating zero, because no length stands in front of the name:
        // "f" with its code is 05 66 00.
        Chars(name, std::strlen(name) + 1);
        return ShortProcess(n).Tag("_LIN");
    }
};

// Source texts by UTF-8 script name. A test fills it before it loads, and SetUp empties it so that
// no test sees the sources of another.
std::map<std::string, std::string> g_sources;

// Answers a load by script name from g_sources. A name without an entry gives null; otherwise the
// script is created for the process the caller passes in.
SCRIPT* LoadSource(const STRING& name, PROCESS_ID* process)
{
    auto found = g_sources.find(Utf8(name));
    if (found == g_sources.end())
        return nullptr;
    const std::string& text = found->second;
    SCRIPT* script = CreateScriptFromData(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), process);
    if (script)
        script->printCallback = [](const char* t) { ScriptableTest::output += t; };
    return script;
}

// f and g only append to trace, f its own letter and g its argument, so the final text shows which
// functions ran and in what order.
const char kSaved[] = "set trace []\n"
                      "to f [ set trace lastput \"f\" trace ]\n"
                      "to g x [ set trace lastput x trace ]\n";

} // namespace

class ScriptableSaveTest : public ScriptableTest {
protected:
    void SetUp() override
    {
        ScriptableTest::SetUp();
        g_sources.clear();
        SetScriptSourceLoader(LoadSource);
    }
    void TearDown() override
    {
        // Takes LoadSource out before the base fixture tears down, so that later tests do not
        // resolve script names through this map.
        SetScriptSourceLoader(nullptr);
        ScriptableTest::TearDown();
    }

    // The object must have a script that defines the name. The null first argument gives the
    // unbound kind of value, the one BYTES::Function spells out.
    static void FunctionValue(SCRIPTABLE* object, const char* name, SCRIPT_VALUE& out)
    {
        out.Clear();
        out.SetFunction(nullptr, object->GetScript()->FindFunction(name));
    }
};

TEST_F(ScriptableSaveTest, RecordBytes)
{
    TEST_SCRIPTABLE* object = Start(kSaved);
    ASSERT_NE(object, nullptr) << output;
    // The test does not choose the process number, so it is read here and worked into the expected
    // bytes.
    const uint32_t n = object->GetProcess()->number;
    object->m_name.AppendUtf8("Ab");
    object->m_timeRatio = 0.5f;
    SCRIPT_VALUE f;
    f.SetFunction(nullptr, object->GetScript()->FindFunction("f"));
    object->m_onFrame.Assign(f);
    // A start value other than 0 tells the stored id apart from the entry's index: the function
    // added next gets id 4 at index 0.
    object->m_nextOnFrameId = 4;
    object->AddOnFrameFunction(f);
    SCRIPT_VALUE seven;
    seven.SetInteger(7);
    // Parameters run parallel to the functions, so item 0 belongs to the function just added.
    ASSERT_TRUE(object->m_onFrameParameters.SetItem(0, seven));
    object->m_onFrameEntries[0].flags = ON_FRAME_ENTRY::kPaused;
    // The timer's function stays unset, so that the record shows the code for an unset value. Once
    // pushed, the timer is left to the object; the test does not delete it.
    auto* timer = new SCRIPT_TIMER();
    timer->active = 1;
    timer->fireCount = 2;
    timer->remaining = 0.25f;
    timer->period = 1.0f;
    timer->parameter.SetBoolean(1);
    object->m_timers.push_back(timer);

    // The process is already in this save: its reference is the short form
    // and no header is written.
    FIRST_REFERENCE_LIST saved;
    saved.AddProcess(object->GetProcess());
    IO_MEM io;
    ASSERT_TRUE(object->Save(io, &saved));

    BYTES expected;
    expected.Tag("DI_P").ShortProcess(n);
    expected.Tag("ATAD").Raw({0x00, 0x00, 0x00, 0x3F});  // 0.5f
    // The name is a character count followed by two bytes a character: 2, then 41 00 62 00.
    expected.U32(2).Raw({'A', 0, 'b', 0});
    expected.Function("f", n);  // on-frame function
    expected.U8(9);             // on-end function: unset
    expected.U32(1).Function("f", n);
    expected.U32(1).U8(0x11).U32(7);
    // After the tag come active 1, a 32-bit zero, fireCount 2, and the floats 0.25 (0x3E800000)
    // and 1.0 (0x3F800000), lowest byte first.
    expected.U32(1).Tag("TADT").U8(1).U32(0).U8(2).Raw({0x00, 0x00, 0x80, 0x3E}).Raw({0x00, 0x00, 0x80, 0x3F});
    expected.U8(9).U8(2).U8(1).Tag("_DNE");  // function unset, parameter true
    expected.U32(1).U32(4);                  // one entry, id 4
    expected.U8(1);                          // still initialising
    // The flags form a block of their own with one 32-bit number per entry and no count, so
    // reading them depends on the entry count stored earlier.
    expected.Tag("2TAD").U32(1);             // its flags: paused
    expected.Tag("_DNE");
    EXPECT_EQ(Bytes(io), expected.v);
}

TEST_F(ScriptableSaveTest, RoundTripThroughTheProcessReference)
{
    // The key must equal the m_name given to the object below, since the load finds the source by
    // that name.
    g_sources["Saved"] = kSaved;
    TEST_SCRIPTABLE* object = Start(kSaved);
    ASSERT_NE(object, nullptr) << output;
    object->m_name.AppendUtf8("Saved");
    object->m_timeRatio = 2.0f;
    SCRIPT_VALUE f;
    SCRIPT_VALUE g;
    FunctionValue(object, "f", f);
    FunctionValue(object, "g", g);
    object->m_onEnd.Assign(f);
    object->AddOnFrameFunction(f);  // id 0
    object->AddOnFrameFunction(g);  // id 1
    object->AddOnFrameFunction(g);  // id 2
    // The argument is an index, not an id. Afterwards index 0 holds id 1 and index 1 holds id 2,
    // so the pause set below falls on id 2.
    object->RemoveOnFrameAt(0);     // ids 1 and 2 stay
    SCRIPT_VALUE text;
    STRING p("p");
    text.SetStringCopy(&p);
    ASSERT_TRUE(object->m_onFrameParameters.SetItem(0, text));
    ASSERT_TRUE(object->m_onFrameParameters.SetItem(1, text));
    object->m_onFrameEntries[1].flags = ON_FRAME_ENTRY::kPaused;
    auto* timer = new SCRIPT_TIMER();
    // With no time remaining, the timer is due in the first UpdateFrame after the load.
    timer->period = 0.0f;
    timer->remaining = 0.0f;
    timer->active = 1;
    timer->id = 77;
    timer->function.Assign(g);
    timer->parameter.SetStringCopy(&p);
    object->m_timers.push_back(timer);

    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    // The list is still empty, so the process is written in full together with its object, not in
    // the short form that RecordBytes expects.
    ASSERT_TRUE(SaveProcessID(object->GetProcess(), &io, &saved));

    const std::vector<uint8_t> bytes = Bytes(io);
    IO_MEM in;
    in.WriteBlock(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end, and the load reads from the current position.
    in.Seek(0);
    PROCESS_ID* process = LoadProcessID(&in, &Main());
    ASSERT_NE(process, nullptr) << output;
    // The original object is still alive, so the load has to make a second process and not hand
    // back the first.
    ASSERT_NE(process, object->GetProcess());
    auto* loaded = dynamic_cast<TEST_SCRIPTABLE*>(process->program->owner);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetProcess(), process);
    EXPECT_EQ(Utf8(loaded->GetName()), "Saved");
    EXPECT_EQ(loaded->m_timeRatio, 2.0f);
    ASSERT_EQ(loaded->m_onFrameEntries.size(), 2u);
    EXPECT_EQ(loaded->m_onFrameEntries[0].id, 1u);
    EXPECT_EQ(loaded->m_onFrameEntries[1].id, 2u);
    EXPECT_EQ(loaded->m_onFrameEntries[0].flags, 0u);
    EXPECT_EQ(loaded->m_onFrameEntries[1].flags, ON_FRAME_ENTRY::kPaused);
    EXPECT_EQ(loaded->m_onFrameFunctions.Count(), 2u);
    EXPECT_EQ(loaded->m_onFrameParameters.Count(), 2u);
    EXPECT_EQ(loaded->m_onEnd.type, TYPE_FUNCTION);
    ASSERT_EQ(loaded->m_timers.size(), 1u);
    EXPECT_EQ(loaded->m_timers[0]->id, 77u);
    EXPECT_EQ(loaded->m_timers[0]->active, 1);
    EXPECT_TRUE(loaded->IsInInitialisation());
    // Ids handed out after the load never repeat a loaded one.
    SCRIPT_VALUE lf;
    // The function comes from the loaded program; one taken from the original object would belong
    // to the other script.
    lf.SetFunction(nullptr, process->program->FindFunction("f"));
    // The highest loaded id is 2, so the next one is 3, although only two entries exist.
    EXPECT_EQ(loaded->AddOnFrameFunction(lf), 3u);
    // Index 2 is the entry just added, behind the two loaded ones. Left in, f would add its letter
    // to the trace.
    loaded->RemoveOnFrameAt(2);

    // The loaded object runs: the first g with "p" (the second is paused),
    // then the timer's g with "p".
    loaded->UpdateFrame();
    // Had the paused entry run as well, the trace would be "ppp".
    EXPECT_EQ(GlobalText(loaded, "trace"), "pp");
}

TEST_F(ScriptableTest, AScriptedClassNamedByRegistrationLoadsNothingAndIsDeleted)
{
    // Objects linked by their registration name come without a process, so
    // a scripted class named there is made, queued for deletion and left
    // unloaded; nothing of it stays once the queue is flushed.
    SCRIPT_VALUE::SetLinks(&ObjectLinksByRegistration());
    // The counter is shared by all objects of the class, so the test compares the difference and
    // not the total.
    const int destroyedBefore = TEST_SCRIPTABLE::destroyed;
    std::vector<uint8_t> bytes = {0x08};
    for (char c : std::string("TEST_SCRIPTABLE"))
        bytes.push_back(uint8_t(c));
    // The zero ends the class name; without it the tag bytes that follow would be read as part of
    // the name.
    bytes.push_back(0);
    const std::vector<uint8_t> dataTag = {'A', 'T', 'A', 'D'};  // a record that would go on
    bytes.insert(bytes.end(), dataTag.begin(), dataTag.end());
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    FIRST_REFERENCE_DATA loaded;
    EXPECT_FALSE(loaded.value.Load(in, &Main()));
    EXPECT_EQ(loaded.value.type, TYPE_NONE);
    FlushDeletedObjects();
    EXPECT_EQ(TEST_SCRIPTABLE::destroyed, destroyedBefore + 1);
    Manager().Collect();
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

TEST_F(ScriptableSaveTest, TruncatedSavesLoadNothing)
{
    g_sources["Saved"] = kSaved;
    TEST_SCRIPTABLE* object = Start(kSaved);
    ASSERT_NE(object, nullptr) << output;
    object->m_name.AppendUtf8("Saved");
    SCRIPT_VALUE g;
    FunctionValue(object, "g", g);
    object->AddOnFrameFunction(g);
    auto* timer = new SCRIPT_TIMER();
    timer->function.Assign(g);
    object->m_timers.push_back(timer);
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(SaveProcessID(object->GetProcess(), &io, &saved));
    const std::vector<uint8_t> bytes = Bytes(io);
    // Tries every cut from an empty stream to one byte short of the whole save. The full length is
    // left out because it loads.
    for (size_t length = 0; length < bytes.size(); ++length) {
        IO_MEM in;
        if (length)
            in.WriteBlock(bytes.data(), uint32_t(length));
        in.Seek(0);
        EXPECT_EQ(LoadProcessID(&in, &Main()), nullptr) << length;
        // Deletes what a failed load has queued before the next length is tried, so that leftovers
        // do not pile up across the rounds.
        FlushDeletedObjects();
    }
}

class ScriptableLoadTest : public ScriptableTest {
protected:
    // A record without process: 'DATA' with ratio 1.0, an empty name, both
    // functions unset, lists of `items` integers, no timer, `entries` ids
    // 9, 10, ..., initialising 0; then `tail`.
    static BYTES Record(uint32_t items, uint32_t entries)
    {
        BYTES b;
        b.Tag("ATAD").Raw({0x00, 0x00, 0x80, 0x3F}).U32(0).U8(9).U8(9);
        // The first pass writes the functions, the second their parameters. Integers serve for
        // both because these tests load the lists but never run them.
        for (int list = 0; list < 2; ++list) {
            b.U32(items);
            for (uint32_t i = 0; i < items; ++i)
                b.U8(0x11).U32(i);
        }
        b.U32(0).U32(entries);
        for (uint32_t i = 0; i < entries; ++i)
            b.U32(9 + i);
        b.U8(0);
        // The record still lacks its end tag, so a caller appends 'END_', a flags block or
        // something wrong.
        return b;
    }
    // Gives back what the object's Load returns: the object itself on success, null on failure.
    NATIVE_OBJECT* Load(TEST_SCRIPTABLE& object, const BYTES& bytes)
    {
        IO_MEM in;
        in.WriteBlock(bytes.v.data(), uint32_t(bytes.v.size()));
        in.Seek(0);
        return object.Load(in, &Main());
    }
};

TEST_F(ScriptableLoadTest, EntriesFollowTheLoadedListsAndIdsContinueAfterThem)
{
    TEST_SCRIPTABLE object;
    BYTES b = Record(2, 2);
    // One flags value for each of the two entries, in entry order: 3 goes to id 9 and 1 to id 10.
    b.Tag("2TAD").U32(3).U32(1).Tag("_DNE");
    ASSERT_EQ(Load(object, b), &object);
    ASSERT_EQ(object.m_onFrameEntries.size(), 2u);
    EXPECT_EQ(object.m_onFrameEntries[0].id, 9u);
    EXPECT_EQ(object.m_onFrameEntries[1].id, 10u);
    EXPECT_EQ(object.m_onFrameEntries[0].flags, 3u);
    EXPECT_EQ(object.m_onFrameEntries[1].flags, 1u);
    EXPECT_FALSE(object.IsInInitialisation());
    // One more than the highest loaded id: 10 + 1.
    EXPECT_EQ(object.m_nextOnFrameId, 11u);
}

TEST_F(ScriptableLoadTest, HostileRecordsFail)
{
    struct CASE {
        const char* name;
        BYTES bytes;
    };
    std::vector<CASE> cases;
    cases.push_back({"unknown tag", BYTES().Tag("XXXX")});
    cases.push_back({"more entries than functions", Record(1, 2).Tag("_DNE")});
    cases.push_back({"fewer entries than functions", Record(2, 1).Tag("_DNE")});
    // Two entries need eight bytes of flags, but only four follow the tag.
    cases.push_back({"flags cut short", Record(2, 2).Tag("2TAD").U32(1)});
    cases.push_back({"timer with a wrong tag", BYTES().Tag("ATAD").Raw({0, 0, 0x80, 0x3F}).U32(0).U8(9).U8(9).U32(0).U32(0).U32(1).Tag("XXXX")});
    // The count promises over four billion timers and the stream ends right behind it, so the load
    // has to fail on the missing data.
    cases.push_back({"timer count past the stream", BYTES().Tag("ATAD").Raw({0, 0, 0x80, 0x3F}).U32(0).U8(9).U8(9).U32(0).U32(0).U32(0xFFFFFFFF)});
    cases.push_back({"process reference that resolves to nothing", BYTES().Tag("DI_P").ShortProcess(12345)});
    // Complete with empty lists except for the closing 'END_', which shows that the end tag is
    // required.
    cases.push_back({"no end tag", Record(0, 0)});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_SCRIPTABLE object;
        EXPECT_EQ(Load(object, c.bytes), nullptr);
        // Functions, parameters and entries are matched by index, so their lengths must agree even
        // after a load that stopped halfway.
        EXPECT_EQ(object.m_onFrameEntries.size(), object.m_onFrameFunctions.Count());
        EXPECT_EQ(object.m_onFrameParameters.Count(), object.m_onFrameFunctions.Count());
    }
}
