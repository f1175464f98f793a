// Event objects (every schedule mode but 0): found or created by key, their
// functions (one entry per function, called last attached first), sends,
// posts through the two emission queues, the pause, filters, ended
// processes, collections that move them, their saved form, and objects of
// another class answering their class name refused.
#include <cstdint>
#include <set>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/function.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/script/objects/event_test_harness.h"
#include "tests/support/impostor_object.h"

namespace {

// Each function marks what it logs in its own way, so one list shows who ran and in what order:
// first and chain log p, second p * 10, echo p + 100, churn p + 1000. lastput adds at the end of
// seen, so the list reads in call order. attach names first twice on purpose, to test that a
// repeat makes no second entry.
const char* const kReceiver =
    "set seen []\n"
    "set ev _CreateEventNamed \"hit\"\n"
    "set echoEvent _CreateEventNamed \"echo\"\n"
    "class A set x 1 end\n"
    "to first p [ set seen lastput p seen ]\n"
    "to second p [ set seen lastput p * 10 seen ]\n"
    "to echo p [ set seen lastput p + 100 seen ]\n"
    "to chain p [ set seen lastput p seen _PostEvent echoEvent p ]\n"
    "to churn p [ repeat 400 [ set junk new A ] set seen lastput p + 1000 seen ]\n"
    "to attach [ _AttachToEvent ev processid @first _AttachToEvent ev processid @second "
    "_AttachToEvent ev processid @first ]\n"
    "to attachChain [ _AttachToEvent ev processid @chain _AttachToEvent echoEvent processid @echo ]\n"
    "to attachChurn [ _AttachToEvent ev processid @first _AttachToEvent ev processid @churn ]\n"
    "to post v [ _PostEvent ev v ]\n"
    "set who 0\n"
    "to whoSent p [ set who _GetEventEmit ]\n"
    "to attachWho [ _AttachToEvent ev processid @whoSent ]\n";

// The functions ending in To read the global target, which a test must set with SetTarget before
// calling them; until then it holds 0, which is no process.
const char* const kSender =
    "set ev _CreateEventNamed \"hit\"\n"
    "set target 0\n"
    "set made 0\n"
    "to send v [ _Event ev v ]\n"
    "to sendTo v [ _EventRecept ev target v ]\n"
    "to post v [ _PostEvent ev v ]\n"
    "to postTo v [ _PostEventRecept ev target v ]\n"
    "to pause v [ _PauseEvents v ]\n"
    "to make n [ set made _CreateEvent n ]\n"
    "to sendNumber v [ _Event 5 v ]\n";

// Lowest byte first, whatever the byte order of the machine: 5 gives 05 00 00 00, and 0x01020304
// gives 04 03 02 01. Each cast keeps the low eight bits of the shifted value.
std::vector<uint8_t> Le32(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// 'DAT_', 'END_', 'O_ID' and 'NIL_' as the stream stores them.
const std::vector<uint8_t> kData = {'_', 'T', 'A', 'D'};
const std::vector<uint8_t> kEnd = {'_', 'D', 'N', 'E'};
const std::vector<uint8_t> kShortRef = {'D', 'I', '_', 'O'};
const std::vector<uint8_t> kNil = {'_', 'L', 'I', 'N'};

// Leaves the schedule mode as EventTest sets it up, which these tests need to be other than 0;
// EventSystemTest is the fixture that switches to mode 0.
class EventObjectTest : public EventTest {
protected:
    // Only looks the object up, so the scripts must have created the event already. The pointer
    // goes stale when a collection moves the object: call this again after a script has run, or
    // hold the pointer in a LOCAL_ROOT.
    EVENT_OBJECT* Hit()
    {
        SCRIPT_VALUE key;
        STRING text("hit");
        key.SetStringCopy(&text);
        return FindEventObject(key);
    }
};

// Objects are compared by id: an allocation may move every arena object.
uint64_t IdOf(NATIVE_OBJECT* object) { return object ? object->GetId() : 0xFFFFFFFFFFFFFFFFull; }

// Five keys make four objects, since 5 and 5.0 are one key. The texts hit and hat have the same
// length and differ in the middle letter alone, so they are told apart only if their contents are
// compared.
TEST_F(EventObjectTest, KeysFindTheSameObject)
{
    SCRIPT_VALUE five, fiveFloat, six, text, otherText;
    five.SetInteger(5);
    fiveFloat.SetFloat(5.0f);
    six.SetInteger(6);
    STRING hit("hit"), hat("hat");
    text.SetStringCopy(&hit);
    otherText.SetStringCopy(&hat);
    NATIVE_OBJECT* a = FindOrCreateEventObject(five, &Main());
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetClassName(), "_Event_");
    EXPECT_EQ(a->GetSize(), 64u);
    EXPECT_EQ(a->GetClassRegistration(), &EventObjectRegistration);
    EXPECT_STREQ(EventObjectRegistration.name, "EVENT_OBJECT");
    EXPECT_EQ(EventObjectRegistration.create(), nullptr);
    // The id the arena stamped stays.
    const uint64_t idA = IdOf(a);
    EXPECT_NE(idA, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(Manager().FindObject(idA), a);
    EXPECT_EQ(IdOf(FindOrCreateEventObject(fiveFloat, &Main())), idA) << "numbers compare by value";
    const uint64_t idB = IdOf(FindOrCreateEventObject(six, &Main()));
    const uint64_t idC = IdOf(FindOrCreateEventObject(text, &Main()));
    const uint64_t idD = IdOf(FindOrCreateEventObject(otherText, &Main()));
    EXPECT_EQ(std::set<uint64_t>({idA, idB, idC, idD}).size(), 4u);
    EXPECT_EQ(IdOf(FindEventObject(text)), idC);
    EXPECT_EQ(IdOf(FindOrCreateEventObject(text, &Main())), idC);
    const std::vector<EVENT_OBJECT*>& list = GetEventObjectList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(IdOf(list[0]), idA);
    EXPECT_EQ(IdOf(list[3]), idD);
}

// Any key value makes an event object (or finds the one it made), so a
// key read from a save can never do harm.
TEST_F(EventObjectTest, AnyKeyValueIsSafe)
{
    HOLDER* holder = NewInArena<HOLDER>();
    ASSERT_NE(holder, nullptr);
    // The root takes the address of the pointer, so holder stays usable after the allocations
    // below, which may collect and move what it points to.
    LOCAL_ROOT root(&Main(), &holder);
    STRING text("inside");
    holder->held.SetStringCopy(&text);
    FIRST_REFERENCE_DATA keys[8];
    keys[0].value.Reset(TYPE_NIL);
    // keys[1] stays unset
    keys[2].value.Reset(TYPE_LIST);
    keys[2].value.GetList()->Add(holder->held, &Main());
    keys[3].value.SetObject(holder);
    keys[4].value.SetProcessID(AsProcess(&g_processes[0]));
    keys[5].value.SetBoolean(1);
    keys[6].value.SetFloat(-0.5f);
    keys[7].value.Reset(TYPE_STRING);
    uint64_t made[8];
    for (int i = 0; i < 8; ++i) {
        NATIVE_OBJECT* event = FindOrCreateEventObject(keys[i].value, &Main());
        ASSERT_NE(event, nullptr) << i;
        // The id is kept instead of the pointer, because the next round allocates and may move the
        // event made in this one.
        made[i] = IdOf(event);
    }
    EXPECT_EQ(made[1], made[0]) << "an unset key equals nil";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IdOf(FindOrCreateEventObject(keys[i].value, &Main())), made[i]) << i;
    // A key held by an arena object, which the allocation may move.
    NATIVE_OBJECT* inside = FindOrCreateEventObject(holder->held, &Main());
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(Utf8(static_cast<EVENT_OBJECT*>(inside)->GetKey().ToString()), "inside");
    Manager().Collect();
    // Keys 0 to 7 make seven objects, because 0 and 1 share one, and the text held by holder makes
    // the eighth.
    EXPECT_EQ(GetEventObjectList().size(), 8u);
    EXPECT_EQ(HOLDER::destroyed, 0) << "the object key keeps its holder";
}

TEST_F(EventObjectTest, FullArenaMakesNoEventObject)
{
    SCRIPT_VALUE old;
    old.SetInteger(1);
    NATIVE_OBJECT* existing = FindOrCreateEventObject(old, &Main());
    ASSERT_NE(existing, nullptr);
    FIRST_REFERENCE_DATA chain;  // keeps every holder alive
    // Fills the arena until an allocation gives null. Each new holder refers to the previous one
    // and chain refers to the newest, so all of them stay reachable from one root and a collection
    // can free none to make room.
    while (HOLDER* holder = NewInArena<HOLDER>()) {
        if (chain.value.type == TYPE_OBJECT)
            holder->held.SetObject(chain.value.GetObject());
        chain.value.Clear();
        chain.value.SetObject(holder);
    }
    SCRIPT_VALUE fresh;
    fresh.SetInteger(2);
    EXPECT_EQ(FindOrCreateEventObject(fresh, &Main()), nullptr);
    // A known key needs no new object, so it is still found; the list size of 1 shows that the
    // failed attempt left no entry behind.
    EXPECT_EQ(FindOrCreateEventObject(old, &Main()), FindEventObject(old));
    EXPECT_EQ(GetEventObjectList().size(), 1u);
}

TEST_F(EventObjectTest, ScriptsShareOneObjectPerKey)
{
    EVENT_HOST* receiver = Start(kReceiver);
    EVENT_HOST* sender = Start(kSender);
    ASSERT_TRUE(receiver && sender) << output;
    SCRIPT_VALUE* mine = Global(receiver, "ev");
    SCRIPT_VALUE* theirs = Global(sender, "ev");
    ASSERT_EQ(mine->type, TYPE_OBJECT);
    EXPECT_EQ(mine->GetObject(), theirs->GetObject());
    EXPECT_EQ(mine->GetObject(), Hit());
    // "_CreateEvent" keys by the number.
    ASSERT_TRUE(CallWithInteger(sender, "make", 12));
    SCRIPT_VALUE twelve;
    twelve.SetInteger(12);
    EXPECT_EQ(Global(sender, "made")->GetObject(), FindEventObject(twelve));
    // A number is no event object in this mode.
    EXPECT_FALSE(CallWithInteger(sender, "sendNumber", 1));
}

// An event object is known by its class registration: the event rows
// refuse another object answering its class name.
TEST_F(EventObjectTest, AnObjectAnsweringTheEventClassNameIsNoEvent)
{
    EVENT_HOST* sender = Start(std::string(kSender) + "to sendObject o [ _Event o 1 ]\n"
                                                      "to postObject o [ _PostEvent o 1 ]\n");
    ASSERT_NE(sender, nullptr) << output;
    FIRST_REFERENCE_DATA impostor;
    auto* made = NewInArena<IMPOSTOR_OBJECT>();
    ASSERT_NE(made, nullptr);
    // The name is the one a real event object answers, so a check by name would accept this
    // object.
    made->className = "_Event_";
    impostor.value.SetObject(made);
    EXPECT_FALSE(Call(sender, "sendObject", &impostor.value));
    EXPECT_FALSE(Call(sender, "postObject", &impostor.value));
    EXPECT_EQ(GetQueuedEmissionCount(), 0u);
    // A real one goes.
    EXPECT_TRUE(Call(sender, "postObject", Global(sender, "ev")));
    EXPECT_EQ(GetQueuedEmissionCount(), 1u);
}

// attach names first, second and first again. The repeat adds no entry and does not move first to
// the end: the last attached is still second, so sending 7 logs 70 and then 7.
TEST_F(EventObjectTest, FunctionsAreCalledLastAttachedFirstAndOnlyOnce)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kReceiver, "attach", kSender, receiver, sender)) << output;
    EXPECT_EQ(Hit()->GetFunctionCount(), 2u);
    // Active at once: no pending step in this mode.
    ASSERT_TRUE(CallWithInteger(sender, "send", 7));
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{70, 7}));
}

TEST_F(EventObjectTest, ReceiversSeeTheSender)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kReceiver, "attachWho", kSender, receiver, sender)) << output;
    ASSERT_TRUE(CallWithInteger(sender, "send", 1));
    EXPECT_EQ(Global(receiver, "who")->GetProcessID(), sender->GetProcess());
    ASSERT_TRUE(CallWithInteger(receiver, "post", 2));
    Frame();
    EXPECT_EQ(Global(receiver, "who")->GetProcessID(), receiver->GetProcess());
    EXPECT_EQ(receiver->GetScript()->eventEmitter, nullptr) << "the sender is forgotten after the call";
}

TEST_F(EventObjectTest, OneEntryPerFunctionWhateverItsBoundObject)
{
    EVENT_HOST* receiver = Start(kReceiver);
    ASSERT_NE(receiver, nullptr) << output;
    EVENT_OBJECT* hit = Hit();
    LOCAL_ROOT root(&Main(), &hit);
    SCRIPT_VALUE plain, bound;
    FunctionValue(receiver, "first", plain);
    HOLDER* holder = NewInArena<HOLDER>();
    bound.SetFunction(holder, plain.GetFunction());
    EXPECT_TRUE(hit->AddReceiver(plain));
    // Answers true although nothing is added, because the function is present already. False is
    // for a value that is no function, such as the number at the end.
    EXPECT_TRUE(hit->AddReceiver(bound));
    EXPECT_EQ(hit->GetFunctionCount(), 1u);
    // The load path compares whole values.
    EXPECT_TRUE(hit->AddReceiverExact(bound));
    // Compared as whole values, bound differs from the stored plain and is added, while plain
    // matches the entry already there. That gives 2 entries, not 3.
    EXPECT_TRUE(hit->AddReceiverExact(plain));
    EXPECT_EQ(hit->GetFunctionCount(), 2u);
    SCRIPT_VALUE number;
    number.SetInteger(1);
    EXPECT_FALSE(hit->AddReceiver(number));
}

// Traced with posts 1 and 2: the first dispatch logs 1 and 2, and chain posts an echo for each;
// the second logs 101 and 102. The echoes must not join the dispatch that is running, or a
// function that posts its own event would keep one dispatch going without end.
TEST_F(EventObjectTest, PostedEmissionsWaitForTheDispatchAndChainedOnesForTheNext)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kReceiver, "attachChain", kSender, receiver, sender)) << output;
    ASSERT_TRUE(CallWithInteger(sender, "post", 1));
    ASSERT_TRUE(CallWithInteger(sender, "post", 2));
    EXPECT_EQ(GetQueuedEmissionCount(), 2u);
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    Frame();
    // The chain posted the echoes during the dispatch: next frame.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(GetQueuedEmissionCount(), 2u);
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 2, 101, 102}));
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 2, 101, 102}));
}

TEST_F(EventObjectTest, PauseDropsPostsAndTargetedSendsButNotSends)
{
    EVENT_HOST* receiver = Start(kReceiver);
    EVENT_HOST* sender = Start(kSender);
    ASSERT_TRUE(receiver && sender) << output;
    SetTarget(sender, receiver);
    ASSERT_TRUE(Call(receiver, "attach"));
    ASSERT_TRUE(CallWithInteger(sender, "pause", 1));
    // Each of the four calls succeeds whether or not its event is dropped, so a script learns
    // nothing of the pause from the result.
    EXPECT_TRUE(CallWithInteger(sender, "send", 1));
    EXPECT_TRUE(CallWithInteger(sender, "sendTo", 2));
    EXPECT_TRUE(CallWithInteger(sender, "post", 3));
    EXPECT_TRUE(CallWithInteger(sender, "postTo", 4));
    EXPECT_EQ(GetQueuedEmissionCount(), 0u);
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{10, 1}));
}

TEST_F(EventObjectTest, FiltersReachOnlyTheTargetProcess)
{
    EVENT_HOST *first, *second, *sender;
    ASSERT_TRUE(StartTwoReceivers(kReceiver, kSender, first, second, sender)) << output;
    // Two processes with two functions each: the same script started twice gives functions that
    // count as different, so none of the four is taken for a repeat.
    EXPECT_EQ(Hit()->GetFunctionCount(), 4u);
    SetTarget(sender, second);
    ASSERT_TRUE(CallWithInteger(sender, "sendTo", 3));
    EXPECT_EQ(Log(first), std::vector<int32_t>{});
    EXPECT_EQ(Log(second), (std::vector<int32_t>{30, 3}));
    ASSERT_TRUE(CallWithInteger(sender, "postTo", 4));
    ASSERT_TRUE(CallWithInteger(sender, "post", 5));
    Frame();
    EXPECT_EQ(Log(first), (std::vector<int32_t>{50, 5}));
    // The post of 4 was aimed at second and adds 40 and 4 here alone; the post of 5 has no target
    // and reaches both receivers.
    EXPECT_EQ(Log(second), (std::vector<int32_t>{30, 3, 40, 4, 50, 5}));
}

TEST_F(EventObjectTest, AnEndedProcessLeavesEveryEventObject)
{
    EVENT_HOST *first, *second, *sender;
    ASSERT_TRUE(StartTwoReceivers(kReceiver, kSender, first, second, sender)) << output;
    SetTarget(sender, first);
    // Three posts that the end of first treats differently: 1 is aimed at first and must vanish, 2
    // is for every receiver, and 3 was sent by first but is still delivered to second.
    ASSERT_TRUE(CallWithInteger(sender, "postTo", 1));
    ASSERT_TRUE(CallWithInteger(sender, "post", 2));
    ASSERT_TRUE(CallWithInteger(first, "post", 3));
    End(first);
    EVENT_OBJECT* hit = Hit();
    ASSERT_EQ(hit->GetFunctionCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(hit->GetFunctions().At(i).GetFunction()->owner, second->GetProcess());
    Frame();
    EXPECT_EQ(Log(second), (std::vector<int32_t>{20, 2, 30, 3}));
    EXPECT_EQ(GetEventObjectList().size(), 2u) << "event objects stay until ReleaseEvents";
}

TEST_F(EventObjectTest, EventObjectsSurviveCollectionsAndMove)
{
    // Allocated before the scripts start, because the event object can move down only into a gap
    // below it. Nothing refers to this holder, so the collection is free to remove it.
    HOLDER* garbage = NewInArena<HOLDER>();
    ASSERT_NE(garbage, nullptr);
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kReceiver, "attach", kSender, receiver, sender)) << output;
    EVENT_OBJECT* before = Hit();
    const uint64_t id = before->GetId();
    ASSERT_TRUE(CallWithInteger(sender, "post", 0));
    // Only the event system refers to the object from here.
    Global(receiver, "ev")->Clear();
    Global(sender, "ev")->Clear();
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, 1);
    EVENT_OBJECT* after = Hit();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after, Manager().FindObject(id));
    EXPECT_EQ(GetEventObjectList()[0], after);
    if (!kStress) {
        EXPECT_NE(after, before) << "the dead holder below it let it move down";
    }
    EXPECT_EQ(after->GetFunctionCount(), 2u);
    Frame();  // the queued emission reaches the moved object
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{0, 0}));
    SCRIPT_VALUE nine;
    nine.SetInteger(9);
    EXPECT_TRUE(after->Emit(nullptr, nullptr, nine, nullptr));
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{0, 0, 90, 9}));
}

// A function that collects while the emission walks: the object moves
// under the emission, which carries on with the next function.
TEST_F(EventObjectTest, EmissionCarriesOnThroughCollections)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kReceiver, "attachChurn", kSender, receiver, sender)) << output;
    // churn makes 400 objects that it drops at once, to force a collection during the send. The
    // count is taken first because the test would prove nothing if no collection took place.
    const uint32_t collections = Manager().GetCollectionCount();
    ASSERT_TRUE(CallWithInteger(sender, "send", 5));
    EXPECT_GT(Manager().GetCollectionCount(), collections);
    // churn was attached last and runs first, logging 5 + 1000; first then logs 5, although the
    // object may have moved between the two calls.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1005, 5}));
    ASSERT_NE(Hit(), nullptr);
    EXPECT_EQ(Hit()->GetFunctionCount(), 2u);
}

TEST_F(EventObjectTest, SavedFormHoldsKeyAndFunctionsOfSavedProcesses)
{
    SCRIPT_VALUE five;
    five.SetInteger(5);
    EVENT_OBJECT* event = static_cast<EVENT_OBJECT*>(FindOrCreateEventObject(five, &Main()));
    EVENT_HOST* receiver = Start(kReceiver);
    ASSERT_TRUE(event && receiver) << output;
    ReleaseEvents();  // drops the "hit" and "echo" objects the script made
    // The release also dropped the object keyed 5 that was made above, so event would be stale
    // without this new call.
    event = static_cast<EVENT_OBJECT*>(FindOrCreateEventObject(five, &Main()));
    SCRIPT_VALUE first;
    FunctionValue(receiver, "first", first);
    event->AddReceiver(first);

    // What both saves begin with: one event object, keyed 5, then the count
    // of its functions that are saved.
    const auto SavedStart = [](uint32_t functions) {
        std::vector<uint8_t> bytes = kData;
        Append(bytes, Le32(1));
        Append(bytes, kData);
        bytes.push_back(0x11);
        Append(bytes, Le32(5));
        Append(bytes, Le32(functions));
        return bytes;
    };
    // The process is not in the save: its function is left out.
    {
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        ASSERT_TRUE(SaveEventObjects(io, &saved));
        std::vector<uint8_t> expected = SavedStart(0);
        // Two closing tags: one ends the event object, the other the whole list.
        Append(expected, kEnd);
        Append(expected, kEnd);
        EXPECT_EQ(Bytes(io), expected);
    }
    // The process is in the save: the function follows as a short
    // reference to it.
    {
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        saved.AddProcess(receiver->GetProcess());
        ASSERT_TRUE(SaveEventObjects(io, &saved));
        std::vector<uint8_t> expected = SavedStart(1);
        // The function is written as a code byte, 0x05, its name with a zero byte after it, O_ID
        // with the number of its process, END_ and NIL_. The two tags after that close the object
        // and the list as before.
        expected.push_back(0x05);
        for (char c : std::string("first"))
            expected.push_back(uint8_t(c));
        expected.push_back(0);
        Append(expected, kShortRef);
        Append(expected, Le32(receiver->GetProcess()->number));
        Append(expected, kEnd);
        Append(expected, kNil);
        Append(expected, kEnd);
        Append(expected, kEnd);
        EXPECT_EQ(Bytes(io), expected);
    }
}

TEST_F(EventObjectTest, LoadFindsOrCreatesByKey)
{
    std::vector<uint8_t> stream = kData;
    Append(stream, Le32(2));
    // Each object is a tag, its key, a function count of 0 and a closing tag. The key is a code
    // byte, 0x03, a count of 1, then the letter and a zero byte.
    for (char key : {'a', 'b'}) {
        Append(stream, kData);
        stream.push_back(0x03);
        Append(stream, Le32(1));
        stream.push_back(uint8_t(key));
        stream.push_back(0);
        Append(stream, Le32(0));
        Append(stream, kEnd);
    }
    Append(stream, kEnd);
    SCRIPT_VALUE a;
    STRING text("a");
    a.SetStringCopy(&text);
    const uint64_t existing = IdOf(FindOrCreateEventObject(a, &Main()));
    // In the first round a is found and b is created; in the second both are found. The list
    // therefore stays at 2, with the older object for a still in front.
    for (int round = 0; round < 2; ++round) {
        IO_MEM io;
        io.Append(stream.data(), uint32_t(stream.size()));
        EXPECT_TRUE(LoadEventObjects(io, &Main())) << round;
        ASSERT_EQ(GetEventObjectList().size(), 2u) << round;
        EXPECT_EQ(IdOf(GetEventObjectList()[0]), existing);
        EXPECT_EQ(Utf8(GetEventObjectList()[1]->GetKey().ToString()), "b");
    }
    IO_MEM empty;
    // A closing tag alone is a valid list with no objects, whereas a stream with no bytes at all
    // is refused in the next test.
    empty.Append(kEnd.data(), 4);
    EXPECT_TRUE(LoadEventObjects(empty, &Main()));
}

TEST_F(EventObjectTest, HostileStreamsFailWithoutHarm)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts)
            Append(out, part);
        return out;
    };
    const std::vector<uint8_t> keyFive = {0x11, 5, 0, 0, 0};
    // The cases break a valid stream at one point after another, from the first tag to the last.
    // The counts of 0xFFFFFFFF promise far more entries than the bytes that follow can hold, so
    // the loader has to fail on the missing data.
    const CASE cases[] = {
        {"empty", {}},
        {"wrong first tag", join({{'X', 'X', 'X', 'X'}})},
        {"no count", kData},
        {"huge count, no objects", join({kData, Le32(0xFFFFFFFFu)})},
        {"huge count, ends early", join({kData, Le32(0xFFFFFFFFu), kEnd, kEnd})},
        {"wrong object tag", join({kData, Le32(1), {'X', 'X', 'X', 'X'}})},
        {"truncated key", join({kData, Le32(1), kData, {0x11, 5}})},
        {"bad key code", join({kData, Le32(1), kData, {0x07}})},
        {"huge function count", join({kData, Le32(1), kData, keyFive, Le32(0xFFFFFFFFu)})},
        {"bad function", join({kData, Le32(1), kData, keyFive, Le32(1), {0x05, 'f', 0}, kData})},
        {"no closing tag", join({kData, Le32(1), kData, keyFive, Le32(0)})},
        {"no final tag", join({kData, Le32(1), kData, keyFive, Le32(0), kEnd})},
    };
    for (const CASE& c : cases) {
        IO_MEM io;
        io.Append(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_FALSE(LoadEventObjects(io, &Main())) << c.what;
    }
    // A load that stops halfway must take back what it put on the stack and the roots it
    // registered. After twelve failures in a row even one leftover per load would show.
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().GetExtraRootCount(), 0u);
}

// Event objects and their posts in a frame: an on-frame function posts
// every frame; each post is delivered by that frame's dispatch.
TEST_F(EventObjectTest, OnFramePostsAreDeliveredEachFrame)
{
    EVENT_HOST* receiver = Start(kReceiver);
    EVENT_HOST* ticker = Start(
        "set n 0\nset ev _CreateEventNamed \"hit\"\nto tick [ set n n + 1 _PostEvent ev n ]\n_SetOnFrame @tick\n");
    ASSERT_TRUE(receiver && ticker) << output;
    ASSERT_TRUE(Call(receiver, "attach"));
    Frame();
    // tick runs before the dispatch of its frame and posts 1, so the same frame logs 10 and 1; the
    // second frame adds 20 and 2.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{10, 1}));
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{10, 1, 20, 2}));
}

} // namespace
