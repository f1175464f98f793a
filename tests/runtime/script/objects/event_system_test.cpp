// Numbered and named events (schedule mode 0): the table, receivers and
// their order, the posted queue and its limit, the pause, the dispatch, the
// sender seen by receivers and what an ended process leaves behind, driven
// by scripts through the frame harness.
#include <cstdint>
#include <vector>

#include "runtime/script/program/function.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/script/objects/event_test_harness.h"

namespace {

// A receiving script: two receivers of event 5, the first logging the
// parameter, the second ten times it.
const char* const kSystemReceiver =
    "set seen []\n"
    "set who 0\n"
    "to onFive p [ set seen lastput p seen ]\n"
    "to onFiveTimesTen p [ set seen lastput p * 10 seen ]\n"
    "to onSix p [ set seen lastput p + 100 seen ]\n"
    "to attach [ _AttachToEvent 5 processid @onFive _AttachToEvent 5 processid @onFiveTimesTen ]\n"
    "to attachTwice [ _AttachToEvent 5 processid @onFive _AttachToEvent 5 processid @onFive ]\n"
    "to attachSix [ _AttachToEvent 6 processid @onSix ]\n"
    "to onSender p [ set who _GetEventEmit ]\n"
    "to attachSender [ _AttachToEvent 5 processid @onSender ]\n"
    "to onBad p [ _CreateEvent 1073741825 ]\n"
    "to attachBad [ _AttachToEvent 5 processid @onBad ]\n"
    "to post v [ _PostEvent 5 v ]\n"
    "to postSix v [ _PostEvent 6 v ]\n"
    "_CreateEvent 5\n"
    "_CreateEvent 6\n";

// A sending script.
const char* const kSystemSender =
    "set target 0\n"
    "set made 0\n"
    "to send v [ _Event 5 v ]\n"
    "to sendTo v [ _EventRecept 5 target v ]\n"
    "to post v [ _PostEvent 5 v ]\n"
    "to postTo v [ _PostEventRecept 5 target v ]\n"
    "to postZero v [ _PostEvent 0 v ]\n"
    "to flood v [ repeat 1024 [ _PostEvent 5 v ] ]\n"
    "to pause v [ _PauseEvents v ]\n"
    "to make n [ set made _CreateEvent n ]\n"
    "to named t [ set made _CreateEventNamed t ]\n"
    "to emitter v [ set made _GetEventEmit ]\n"
    "to postBadTarget v [ _PostEventRecept 5 3 v ]\n"
    "to sendBadTarget v [ _EventRecept 5 3 v ]\n";

// Each test runs in mode 0, where events are numbered records in a table and not arena objects
// found by key. The base set-up runs first, so the mode chosen here is the one in force when the
// test body starts.
class EventSystemTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        SetScheduleMode(0);
    }
};

TEST_F(EventSystemTest, FirstCreateEventMakesAllBitsEventThenTheRequestedOne)
{
    EXPECT_TRUE(CreateEvent(5));
    const std::vector<SCRIPT_EVENT*>& table = GetEventTable();
    ASSERT_EQ(table.size(), 2u);
    // On an empty table a first numbered event brings the all-bits one with it, and that one takes
    // the first place. 9 is added later to a table that is not empty, so it comes alone and the
    // size goes from 2 to 3.
    EXPECT_EQ(table[0]->id, 0xFFFFFFFFu);
    EXPECT_EQ(table[1]->id, 5u);
    EXPECT_FALSE(CreateEvent(5));
    EXPECT_FALSE(CreateEvent(0xFFFFFFFFu));
    EXPECT_EQ(GetEventTable().size(), 2u);
    EXPECT_TRUE(CreateEvent(9));
    EXPECT_EQ(GetEventTable().size(), 3u);
    EXPECT_TRUE(DeleteEvent(5));
    EXPECT_FALSE(DeleteEvent(5));
    EXPECT_EQ(FindEvent(5), nullptr);
    EXPECT_NE(FindEvent(9), nullptr);
    DeleteAllEvents();
    EXPECT_TRUE(GetEventTable().empty());
}

TEST_F(EventSystemTest, CreatingAllBitsIdOnEmptyTableMakesOneEvent)
{
    EXPECT_TRUE(CreateEvent(0xFFFFFFFFu));
    // The requested id is that of the event otherwise made along with the first one, so the table
    // must not get it twice.
    EXPECT_EQ(GetEventTable().size(), 1u);
}

// The ids follow the order of creation: alpha gets 0x80000000, beta 0x80000001, and asking for
// alpha again gives its old id without using up a number, so Alpha is the third at 0x80000002.
TEST_F(EventSystemTest, NamedEventsTakeIdsFromBit31Upwards)
{
    EXPECT_EQ(CreateNamedEvent(STRING("alpha")), 0x80000000u);
    EXPECT_EQ(CreateNamedEvent(STRING("beta")), 0x80000001u);
    EXPECT_EQ(CreateNamedEvent(STRING("alpha")), 0x80000000u);
    // Names are compared unit by unit, letter case included.
    EXPECT_EQ(CreateNamedEvent(STRING("Alpha")), 0x80000002u);
    EXPECT_EQ(FindEventByName(STRING("beta"))->id, 0x80000001u);
    EXPECT_EQ(FindEventByName(STRING("bet")), nullptr);
    // Named events do not create the all-bits event.
    EXPECT_EQ(FindEvent(0xFFFFFFFFu), nullptr);
}

TEST_F(EventSystemTest, ScriptCreatesNumberedAndNamedEvents)
{
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_NE(sender, nullptr) << output;
    ASSERT_TRUE(CallWithInteger(sender, "make", 5));
    // In this mode made receives whether an event was created, so the second call for 5 succeeds
    // as a call and answers false.
    EXPECT_EQ(Text(sender, "made"), "true");
    ASSERT_TRUE(CallWithInteger(sender, "make", 5));
    EXPECT_EQ(Text(sender, "made"), "false");
    ASSERT_EQ(GetEventTable().size(), 2u);
    EXPECT_EQ(GetEventTable()[0]->id, 0xFFFFFFFFu);

    SCRIPT_VALUE name;
    STRING text("door");
    name.SetStringCopy(&text);
    ASSERT_TRUE(Call(sender, "named", &name));
    // 0x80000000 as a script integer.
    EXPECT_EQ(Global(sender, "made")->GetInteger(), INT32_MIN);
    ASSERT_TRUE(Call(sender, "named", &name));
    EXPECT_EQ(Global(sender, "made")->GetInteger(), INT32_MIN);
}

TEST_F(EventSystemTest, CreateEventRefusesIdsAboveTheNumberedRange)
{
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_NE(sender, nullptr) << output;
    struct CASE {
        int32_t id;
        bool succeeds;
    };
    // The limit is checked on the signed number: 0x40000000 is the largest id taken, 0x40000001 is
    // one too many, and -7 passes although its bits read as 0xFFFFFFF9 without a sign. The flag is
    // whether the script call succeeds, not what _CreateEvent answers.
    const CASE cases[] = {{0x40000001, false}, {INT32_MAX, false}, {0x40000000, true}, {-7, true}, {0, true}};
    for (uint32_t mode : {0u, 1u}) {
        SetScheduleMode(mode);
        for (const CASE& c : cases)
            EXPECT_EQ(CallWithInteger(sender, "make", c.id), c.succeeds) << "mode " << mode << " id " << c.id;
    }
}

TEST_F(EventSystemTest, ReceiversRunInAttachmentOrderFromTheNextFrame)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kSystemReceiver, "attach", kSystemSender, receiver, sender)) << output;
    // Attached during this frame: not yet a receiver.
    ASSERT_TRUE(CallWithInteger(sender, "send", 7));
    // The send itself succeeds because event 5 exists; its receivers are still pending, so the log
    // stays empty.
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    EXPECT_EQ(GetPendingReceiverCount(), 2u);
    Frame();
    EXPECT_EQ(GetPendingReceiverCount(), 0u);
    ASSERT_TRUE(CallWithInteger(sender, "send", 7));
    // onFive was attached first and logs 7 before onFiveTimesTen logs 70, the reverse of the order
    // in which event objects call their functions.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{7, 70}));
}

TEST_F(EventSystemTest, SameFunctionAttachedTwiceRunsTwice)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kSystemReceiver, "attachTwice", kSystemSender, receiver, sender)) << output;
    Frame();
    ASSERT_TRUE(CallWithInteger(sender, "send", 3));
    // Numbered events keep a receiver for each attachment, so 3 is logged twice; an event object
    // would keep one entry for the function.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{3, 3}));
}

TEST_F(EventSystemTest, AttachingToAMissingEventQueuesNothing)
{
    EVENT_HOST* receiver = Start("to f p [ ]\nto attach [ _AttachToEvent 77 processid @f ]\n");
    ASSERT_NE(receiver, nullptr) << output;
    // Attaching to an event that does not exist is no error for the script, unlike sending to one,
    // which fails. The pending count is what shows that it had no effect.
    EXPECT_TRUE(Call(receiver, "attach"));
    EXPECT_EQ(GetPendingReceiverCount(), 0u);
}

TEST_F(EventSystemTest, AttachChecksProcessAndParameterCountInEveryMode)
{
    EVENT_HOST* host = Start(
        "to one p [ ]\nto two p q [ ]\nto none [ ]\n"
        "to good [ _AttachToEvent 5 processid @one ]\n"
        "to twoParameters [ _AttachToEvent 5 processid @two ]\n"
        "to noParameter [ _AttachToEvent 5 processid @none ]\n"
        "to notProcess [ _AttachToEvent 5 5 @one ]\n"
        "_CreateEvent 5\n");
    ASSERT_NE(host, nullptr) << output;
    for (uint32_t mode : {0u, 1u}) {
        SetScheduleMode(mode);
        // Success in mode 0 shows that event 5 and the process are in order, so the failures below
        // come from what each call changes: a function with two parameters, one with none, and 5
        // in place of the process.
        EXPECT_EQ(Call(host, "good"), mode == 0) << mode;  // mode 1 needs an event object
        EXPECT_FALSE(Call(host, "twoParameters")) << mode;
        EXPECT_FALSE(Call(host, "noParameter")) << mode;
        EXPECT_FALSE(Call(host, "notProcess")) << mode;
    }
}

TEST_F(EventSystemTest, SendingAMissingEventFails)
{
    EVENT_HOST* sender = Start("to send [ _Event 42 1 ]\n");
    ASSERT_NE(sender, nullptr) << output;
    EXPECT_FALSE(Call(sender, "send"));
    SCRIPT_VALUE nil;
    EXPECT_FALSE(SendEvent(42, nil, nullptr));
}

TEST_F(EventSystemTest, PostedEventsAreDeliveredAtTheDispatchInPostingOrder)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kSystemReceiver, "attach", kSystemSender, receiver, sender)) << output;
    ASSERT_TRUE(Call(receiver, "attachSix"));
    Frame();
    ASSERT_TRUE(CallWithInteger(sender, "post", 1));
    ASSERT_TRUE(CallWithInteger(receiver, "postSix", 2));
    ASSERT_TRUE(CallWithInteger(sender, "post", 3));
    EXPECT_EQ(GetPostedEventCount(), 3u);
    EXPECT_EQ(GetPostedEvent(0).sender, sender->GetProcess());
    EXPECT_EQ(GetPostedEvent(1).sender, receiver->GetProcess());
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    Frame();
    EXPECT_EQ(GetPostedEventCount(), 0u);
    // The order is that of the posts, not of the event numbers: 1 gives 1 and 10, the post of 2 to
    // event 6 gives 102, and 3 gives 3 and 30. Each record runs through its receivers before the
    // next begins.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 10, 102, 3, 30}));
}

TEST_F(EventSystemTest, The1025thPostFailsUntilTheNextDispatch)
{
    EVENT_HOST* receiver = Start(kSystemReceiver);
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_TRUE(receiver && sender) << output;
    // flood posts 1024 times in one call and must succeed as a whole: the last of these still
    // fits, and the next post is the first to fail.
    ASSERT_TRUE(CallWithInteger(sender, "flood", 1));
    EXPECT_EQ(GetPostedEventCount(), 1024u);
    EXPECT_FALSE(CallWithInteger(sender, "post", 2));
    EXPECT_FALSE(CallWithInteger(sender, "postTo", 2)) << "a full queue refuses targeted posts too";
    SCRIPT_VALUE nil;
    EXPECT_FALSE(PostEvent(5, nil, sender));
    EXPECT_FALSE(PostEventTo(5, receiver->GetProcess(), nil, sender));
    // Full and paused: the count is checked first.
    SetEventsPaused(true);
    // A paused post to a queue with room succeeds and is dropped. The failure here therefore shows
    // that the full queue is noticed before the pause.
    EXPECT_FALSE(CallWithInteger(sender, "post", 2));
    SetEventsPaused(false);
    EXPECT_EQ(GetPostedEventCount(), 1024u);
    Frame();
    EXPECT_EQ(GetPostedEventCount(), 0u);
    EXPECT_TRUE(CallWithInteger(sender, "post", 2));
    EXPECT_EQ(GetPostedEventCount(), 1u);
}

TEST_F(EventSystemTest, PauseDropsPostsAndSends)
{
    EVENT_HOST* receiver = Start(kSystemReceiver);
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_TRUE(receiver && sender) << output;
    SetTarget(sender, receiver);
    ASSERT_TRUE(Call(receiver, "attach"));
    Frame();
    SCRIPT_VALUE on;
    on.SetBoolean(1);
    ASSERT_TRUE(Call(sender, "pause", &on));
    EXPECT_TRUE(AreEventsPaused());
    EXPECT_TRUE(CallWithInteger(sender, "post", 1));
    EXPECT_TRUE(CallWithInteger(sender, "postTo", 2));
    EXPECT_TRUE(CallWithInteger(sender, "send", 3));
    EXPECT_TRUE(CallWithInteger(sender, "sendTo", 4));
    EXPECT_EQ(GetPostedEventCount(), 0u);
    // The editor's road posts through PostEvent: dropped too; PostEventTo
    // does not look at the pause.
    SCRIPT_VALUE five;
    five.SetInteger(5);
    EXPECT_TRUE(PostEvent(5, five, sender));
    EXPECT_EQ(GetPostedEventCount(), 0u);
    Frame();
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    // The row's number form is taken too.
    ASSERT_TRUE(CallWithInteger(sender, "pause", 0));
    EXPECT_FALSE(AreEventsPaused());
    ASSERT_TRUE(CallWithInteger(sender, "post", 6));
    Frame();
    // Only the post of 6 arrives. Those made during the pause are gone and were not held back for
    // later.
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{6, 60}));
    // A target that is no process fails even while paused.
    ASSERT_TRUE(CallWithInteger(sender, "pause", 1));
    // The script passes 3 as the target. The target has to be checked before the pause is looked
    // at, since a dropped post would count as a success.
    EXPECT_FALSE(CallWithInteger(sender, "postBadTarget", 7));
    EXPECT_FALSE(CallWithInteger(sender, "sendBadTarget", 7));
    ASSERT_TRUE(CallWithInteger(sender, "pause", 0));
    SCRIPT_VALUE text;
    STRING yes("yes");
    text.SetStringCopy(&yes);
    // Text is neither of the two forms the native takes, a boolean or a number, so the call fails
    // and yes is not read as true.
    EXPECT_FALSE(Call(sender, "pause", &text));
}

TEST_F(EventSystemTest, RecordsOfIdZeroAreSkippedByTheDispatch)
{
    EVENT_HOST* receiver = Start(
        "set seen []\nto f p [ set seen lastput p seen ]\n_CreateEvent 0\n_AttachToEvent 0 processid @f\n");
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_TRUE(receiver && sender) << output;
    Frame();
    ASSERT_TRUE(CallWithInteger(sender, "postZero", 8));
    // The record with id 0 is accepted and takes a place in the queue, but the dispatch passes
    // over it. 0 is also the id a record is given when its target process ends, which is how such
    // a post is cancelled.
    EXPECT_EQ(GetPostedEventCount(), 1u);
    Frame();
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    // Sent at once, event 0 reaches its receiver.
    SCRIPT_VALUE nine;
    nine.SetInteger(9);
    EXPECT_TRUE(SendEvent(0, nine, nullptr));
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{9});
}

TEST_F(EventSystemTest, TargetedSendsReachOnlyTheTargetsReceivers)
{
    EVENT_HOST *first, *second, *sender;
    ASSERT_TRUE(StartTwoReceivers(kSystemReceiver, kSystemSender, first, second, sender)) << output;
    Frame();
    SetTarget(sender, second);
    ASSERT_TRUE(CallWithInteger(sender, "sendTo", 4));
    EXPECT_EQ(Log(first), std::vector<int32_t>{});
    EXPECT_EQ(Log(second), (std::vector<int32_t>{4, 40}));
    ASSERT_TRUE(CallWithInteger(sender, "postTo", 5));
    ASSERT_TRUE(CallWithInteger(sender, "post", 6));
    Frame();
    EXPECT_EQ(Log(first), (std::vector<int32_t>{6, 60}));
    // 4 was sent to second at once; at the dispatch the targeted 5 comes before the general 6, in
    // posting order. Of these three, first has seen 6 alone.
    EXPECT_EQ(Log(second), (std::vector<int32_t>{4, 40, 5, 50, 6, 60}));
}

TEST_F(EventSystemTest, ReceiversSeeTheSenderOnlyWhileTheyRun)
{
    EVENT_HOST *receiver, *sender;
    ASSERT_TRUE(StartAttached(kSystemReceiver, "attachSender", kSystemSender, receiver, sender)) << output;
    Frame();
    ASSERT_TRUE(CallWithInteger(sender, "send", 1));
    SCRIPT_VALUE* who = Global(receiver, "who");
    ASSERT_EQ(who->type, TYPE_PROCESSID);
    EXPECT_EQ(who->GetProcessID(), sender->GetProcess());
    // Outside a delivery there is no sender: the native fails.
    EXPECT_FALSE(CallWithInteger(sender, "emitter", 0));
    // Posted: the sender is the posting process.
    ASSERT_TRUE(CallWithInteger(receiver, "post", 2));
    Frame();
    // who still held the earlier sender, so the change to the receiver's own process shows that
    // the posted record carried its sender to the dispatch.
    EXPECT_EQ(Global(receiver, "who")->GetProcessID(), receiver->GetProcess());
}

TEST_F(EventSystemTest, AFailedReceiverEndsThatDeliveryOnly)
{
    EVENT_HOST *receiver, *sender;
    // onBad is attached before the receivers of attach and so runs first. It asks for id
    // 1073741825, one above the limit, and its failure keeps onFive and onFiveTimesTen from
    // running.
    ASSERT_TRUE(StartAttached(kSystemReceiver, "attachBad", kSystemSender, receiver, sender)) << output;
    ASSERT_TRUE(Call(receiver, "attach"));
    ASSERT_TRUE(Call(receiver, "attachSix"));
    Frame();
    // The stack position is taken before the failures and compared after the send and after the
    // dispatch, because a delivery cut short must not leave values on the stack.
    const int32_t sp = Main().sp;
    EXPECT_FALSE(CallWithInteger(sender, "send", 1)) << "the failure is the native's";
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
    EXPECT_EQ(Main().sp, sp);
    // The dispatch goes on with the next record.
    ASSERT_TRUE(CallWithInteger(sender, "post", 2));
    ASSERT_TRUE(CallWithInteger(receiver, "postSix", 3));
    Frame();
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{103});
    EXPECT_EQ(Main().sp, sp);
}

TEST_F(EventSystemTest, AnEndedProcessLosesReceiversPendingReceiversAndPosts)
{
    EVENT_HOST* receiver = Start(kSystemReceiver);
    EVENT_HOST* late = Start(kSystemReceiver);
    EVENT_HOST* sender = Start(kSystemSender);
    ASSERT_TRUE(receiver && late && sender) << output;
    ASSERT_TRUE(Call(receiver, "attach"));
    Frame();
    ASSERT_EQ(FindEvent(5)->receivers.size(), 2u);
    ASSERT_TRUE(Call(late, "attach"));
    EXPECT_EQ(GetPendingReceiverCount(), 2u);
    ASSERT_TRUE(CallWithInteger(receiver, "post", 1));  // sent by the ending process
    SetTarget(sender, receiver);
    ASSERT_TRUE(CallWithInteger(sender, "postTo", 2));  // aimed at it alone
    SetTarget(sender, late);
    ASSERT_TRUE(CallWithInteger(sender, "postTo", 3));

    PROCESS_ID* ended = receiver->GetProcess();
    End(receiver);
    EXPECT_EQ(FindEvent(5)->receivers.size(), 0u);
    EXPECT_EQ(GetPendingReceiverCount(), 2u);
    // The records stay in place, so the count is still 3 and the indexes keep their meaning. Post
    // 0 loses its sender, since that process has ended, but is kept. Post 1 was aimed at the ended
    // process and gets id 0, which the dispatch skips. Post 2 is aimed at late and is cancelled
    // only when that process ends as well.
    ASSERT_EQ(GetPostedEventCount(), 3u);
    EXPECT_EQ(GetPostedEvent(0).sender, nullptr);
    EXPECT_EQ(GetPostedEvent(1).id, 0u);
    EXPECT_EQ(GetPostedEvent(1).target, nullptr);
    EXPECT_NE(GetPostedEvent(1).sender, ended);

    End(late);
    EXPECT_EQ(GetPendingReceiverCount(), 0u);
    EXPECT_EQ(GetPostedEvent(2).id, 0u);
    Frame();  // deletes both objects and their processes; nothing is delivered
    EXPECT_EQ(FindEvent(5)->receivers.size(), 0u);
    EXPECT_EQ(GetPostedEventCount(), 0u);
}

TEST_F(EventSystemTest, PostedObjectParametersSurviveCollectionsAndMove)
{
    EVENT_HOST* receiver = Start(
        "set got 0\nto f p [ set got p ]\n_CreateEvent 5\n_AttachToEvent 5 processid @f\n");
    ASSERT_NE(receiver, nullptr) << output;
    Frame();
    // garbage is allocated before held and nothing refers to it, so the collection removes it and
    // held has to move.
    HOLDER* garbage = NewInArena<HOLDER>();
    HOLDER* held = NewInArena<HOLDER>();
    ASSERT_TRUE(garbage && held);
    held->held.SetInteger(42);
    const uint64_t id = held->GetId();
    {
        // The block ends the life of parameter before the collection. From there the posted record
        // alone keeps held alive, and it must be given the new address when the object moves.
        SCRIPT_VALUE parameter;
        parameter.SetObject(held);
        ASSERT_TRUE(PostEventFrom(5, nullptr, parameter, nullptr));
    }
    Manager().Collect();
    EXPECT_EQ(HOLDER::destroyed, 1);
    EXPECT_GT(Manager().GetLastRelocationCount(), 0u);
    NATIVE_OBJECT* moved = Manager().FindObject(id);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GetPostedEvent(0).parameter.GetObject(), moved);
    Frame();
    SCRIPT_VALUE* got = Global(receiver, "got");
    ASSERT_EQ(got->type, TYPE_OBJECT);
    EXPECT_EQ(got->GetObject(), moved);
    EXPECT_EQ(static_cast<HOLDER*>(got->GetObject())->held.GetInteger(), 42);
}

TEST_F(EventSystemTest, ReleaseEventsEmptiesEverything)
{
    EVENT_HOST* receiver = Start(kSystemReceiver);
    ASSERT_NE(receiver, nullptr) << output;
    ASSERT_TRUE(Call(receiver, "attach"));
    ASSERT_TRUE(CallWithInteger(receiver, "post", 1));
    SCRIPT_VALUE key;
    key.SetInteger(1);
    // An event object is made by hand although the mode is 0, because ReleaseEvents has to clear
    // both kinds of event whatever the mode.
    ASSERT_NE(FindOrCreateEventObject(key, &Main()), nullptr);
    ReleaseEvents();
    EXPECT_TRUE(GetEventTable().empty());
    EXPECT_EQ(GetPostedEventCount(), 0u);
    EXPECT_TRUE(GetEventObjectList().empty());
    // The attachments were still pending at the release. Had they and the post survived, this
    // dispatch would still find them.
    Frame();
    EXPECT_EQ(Log(receiver), std::vector<int32_t>{});
}

// Posting every frame from an on-frame function: each frame's posts are
// delivered by that frame's dispatch.
TEST_F(EventSystemTest, OnFramePostsAreDeliveredEachFrame)
{
    EVENT_HOST* receiver = Start(kSystemReceiver);
    EVENT_HOST* ticker = Start("set n 0\nto tick [ set n n + 1 _PostEvent 5 n ]\n_SetOnFrame @tick\n");
    ASSERT_TRUE(receiver && ticker) << output;
    ASSERT_TRUE(Call(receiver, "attach"));
    // The dispatch applies pending receivers before it delivers the posts,
    // so the first frame's post already reaches them.
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 10}));
    Frame();
    Frame();
    EXPECT_EQ(Log(receiver), (std::vector<int32_t>{1, 10, 2, 20, 3, 30}));
}

} // namespace
