// The scene's member rows: sound effect objects made from scripts (a
// missing script leaves one listed without a script), found and reset;
// members counted, fetched by index and tested by process; removed one by
// one, by kind and by a list of processes (the cases of the rows'
// descriptions); all switched off and on; and members that remove
// themselves and others in the middle of the frame, every one updated once
// and deleted between frames. The stress build collects and moves every
// object at every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/level/objects/particle_emitter.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/dialog.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// Fixture for calling the scene's rows directly from C++. It builds one scene, "S", and its
// helpers put trace members into that scene's lists, each with a script already run so that a row
// can name it by its process. A test calls a row through Answer, reads the answer from
// MainVMThread->result and compares the printed lines through Since and Last.
class SceneMemberNativesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        WriteScript("m.logo", "\n");
        scene = MakeScene("S", "m.logo");
        ASSERT_NE(scene, nullptr);
        // Stress goes on last, so the main script, the renderer and the scene are set up without
        // it and the tests' own allocations run under it.
        GetMemoryManager()->SetStress(kStress);
    }
    void TearDown() override
    {
        // Stress goes off first, then the members still queued by the test are deleted while the
        // base fixture is still up. Their destructors can print trace lines, so the flush has to
        // come before the base teardown.
        GetMemoryManager()->SetStress(false);
        FlushDeletedObjects();
        SceneTest::TearDown();
    }
    // Gives the member a script whose text is a bare line break. A failed run is reported but does
    // not stop the test, and the same pointer comes back with its own type, so the callers can
    // create and list in one go.
    template <class T>
    T* Run(T* member)
    {
        EXPECT_TRUE(member->RunScript("m.logo"));
        return member;
    }
    TRACE_CHARACTER* Character(const char* name)
    {
        auto* character = Run(new TRACE_CHARACTER(name));
        scene->AddPlayer(character);
        return character;
    }
    TRACE_OBJECT* Object(const char* name)
    {
        auto* object = Run(new TRACE_OBJECT(name));
        scene->objects.push_back(object);
        return object;
    }
    // The list is passed in because sound effects, dialogs and interfaces share one element type.
    // The kind is the word the trace lines carry, as in "end sfx x".
    TRACE_MEMBER* Member(std::vector<SCRIPTABLE*>& list, const char* kind, const char* name)
    {
        auto* member = Run(new TRACE_MEMBER(kind, name));
        list.push_back(member);
        return member;
    }
    TRACE_LEVEL* Level(const char* name)
    {
        auto* level = Run(new TRACE_LEVEL(name));
        // The level is a single slot of the scene, not a list entry, so tests look for it with
        // GetLevel instead of searching a list.
        scene->SetLevel(level);
        return level;
    }
    Trace Since(size_t before) const
    {
        // One copy serves both iterators, which must come from the same vector. The caller passes
        // an Output().size() taken earlier; with 10 lines then and 13 now, the last 3 are
        // returned.
        const std::vector<std::string> all = Output();
        return Trace(all.begin() + long(before), all.end());
    }
    // Needs at least one printed line, since back() on an empty vector is undefined. It is meant
    // for use right after a call that should have printed a message.
    std::string Last() const { return Output().back(); }
    // The return value says whether the row accepted its arguments, while the row's answer goes to
    // the main thread's result. A row can succeed and still answer false, so the tests check the
    // two separately and read the result before the next call.
    bool Answer(const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); }

    // Set in SetUp and not deleted by this fixture.
    SCENE* scene = nullptr;
};

// A list value of the processes (null: the number 5).
void SetProcessList(SCRIPT_VALUE& value, const std::vector<PROCESS_ID*>& processes)
{
    // A local list that is gone when the function returns, which is why the value is given a copy
    // of it.
    LIST list;
    for (PROCESS_ID* process : processes) {
        SCRIPT_VALUE item;
        if (process)
            item.SetProcessID(process);
        else
            item.SetInteger(5);
        list.AddLast(item);
        item.Clear();
    }
    value.Clear();
    value.SetListCopy(&list);
}

// Compares addresses and does not dereference the member, so one template serves lists of
// different element types. The pointer passed in must have the same address as the one the list
// stores; a base class at another offset would not be found.
template <class T>
bool Holds(const std::vector<T*>& list, const void* member)
{
    return std::find(list.begin(), list.end(), member) != list.end();
}

} // namespace

TEST_F(SceneMemberNativesTest, SoundEffectObjectsAreMadeFromScriptsAndReset)
{
    // Its script sees only the "Sfx" table: its top level sets nothing the
    // test could print; it runs when `_GetGame` answers the scene.
    WriteScript("fx.logo", "set g _GetGame\n_Launch\n");
    SCENE_ARGS fx;
    fx.Text(0, "fx.logo");
    // The unchanged output size after the call shows that creating the object and running its
    // script printed no message.
    const size_t made = Output().size();
    ASSERT_TRUE(Answer("_CreateSFX", fx));
    EXPECT_EQ(Output().size(), made);
    ASSERT_EQ(scene->soundEffects.size(), 1u);
    SCRIPTABLE* sfx = scene->soundEffects[0];
    EXPECT_STREQ(sfx->GetClassName(), "Sfx");
    EXPECT_EQ(MainVMThread->result.GetProcessID(), sfx->GetProcess());

    SCENE_ARGS missing;
    missing.Text(0, "none.logo");
    // Failure does not undo the listing: the row answers false, yet the list grows from one entry
    // to two.
    EXPECT_FALSE(Answer("_CreateSFX", missing));
    EXPECT_EQ(Last(), "Script doesn't exist");
    ASSERT_EQ(scene->soundEffects.size(), 2u);  // listed, without a script
    EXPECT_EQ(scene->soundEffects[1]->GetScript(), nullptr);

    // The reset attaches the script again without running it.
    const size_t before = Output().size();
    SCENE_ARGS reset;
    reset.Process(0, sfx->GetProcess());
    ASSERT_TRUE(Answer("_ResetSFX", reset));
    EXPECT_EQ(Since(before), Trace{});
    EXPECT_EQ(MainVMThread->result.GetProcessID(), sfx->GetProcess());
    // The scene's own process is valid but belongs to no sound effect, so the reset is refused,
    // and without a message. The earlier count still serves because the successful reset printed
    // nothing.
    reset.Process(0, scene->GetProcess());
    EXPECT_FALSE(Answer("_ResetSFX", reset));
    EXPECT_EQ(Output().size(), before);
}

TEST_F(SceneMemberNativesTest, MembersAreCountedFetchedAndTestedByProcess)
{
    TRACE_CHARACTER* hero = Character("hero");
    TRACE_OBJECT* box = Object("box");
    TRACE_OBJECT* door = Object("door");
    TRACE_MEMBER* fx = Member(scene->soundEffects, "sfx", "fx");
    TRACE_MEMBER* talk = Member(scene->dialogs, "dialog", "talk");
    TRACE_MEMBER* menu = Member(scene->interfaces, "interface", "menu");
    TRACE_LEVEL* level = Level("L");

    SCENE_ARGS none;
    ASSERT_TRUE(Answer("_GetObjectsCount", none));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 2);
    struct AT {
        const char* row;
        int index;
        PROCESS_ID* expected;  // null: fails with the message
    };
    // With two objects and one character, index 2 and index 1 are the first ones past the end, and
    // -1 lies below the start. Both rows fail with the same text, which names a player even for
    // objects.
    const AT at[] = {{"_GetObjectAt", 0, box->GetProcess()},  {"_GetObjectAt", 1, door->GetProcess()},
                     {"_GetObjectAt", 2, nullptr},            {"_GetObjectAt", -1, nullptr},
                     {"_GetPlayerAt", 0, hero->GetProcess()}, {"_GetPlayerAt", 1, nullptr},
                     {"_GetPlayerAt", -1, nullptr}};
    for (const AT& a : at) {
        SCENE_ARGS index;
        index.Integer(0, a.index);
        if (a.expected) {
            ASSERT_TRUE(Answer(a.row, index)) << a.row << " " << a.index;
            EXPECT_EQ(MainVMThread->result.GetProcessID(), a.expected);
        } else {
            EXPECT_FALSE(Answer(a.row, index)) << a.row << " " << a.index;
            EXPECT_EQ(Last(), "Player doesn't exist");
        }
    }
    // One member of each kind, and two objects, so the test covers the five lists and the level
    // slot.
    for (SCRIPTABLE* member : std::vector<SCRIPTABLE*>{hero, box, door, fx, talk, menu, level}) {
        SCENE_ARGS process;
        process.Process(0, member->GetProcess());
        ASSERT_TRUE(Answer("_IsExist", process));
        EXPECT_TRUE(MainVMThread->result.GetBoolean());
    }
    // The scene is not its own member: the call succeeds and the answer is false.
    SCENE_ARGS own;
    own.Process(0, scene->GetProcess());
    ASSERT_TRUE(Answer("_IsExist", own));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(Answer("_GetGame", none));
    EXPECT_EQ(MainVMThread->result.GetProcessID(), scene->GetProcess());
    ASSERT_TRUE(Answer("_GetLevel", none));
    EXPECT_EQ(MainVMThread->result.GetProcessID(), level->GetProcess());
    // A scene without a level is not an error. The row still succeeds and leaves an empty result.
    scene->SetLevel(nullptr);
    ASSERT_TRUE(Answer("_GetLevel", none));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
}

TEST_F(SceneMemberNativesTest, MembersAreRemovedOneByOneAndByKind)
{
    TRACE_CHARACTER* hero = Character("hero");
    TRACE_CHARACTER* other = Character("other");
    TRACE_OBJECT* box = Object("box");
    Object("door");
    TRACE_MEMBER* talk = Member(scene->dialogs, "dialog", "talk");

    SCENE_ARGS player;
    player.Process(0, hero->GetProcess());
    ASSERT_TRUE(Answer("_RemovePlayer", player));
    EXPECT_FALSE(Holds(scene->characters, hero));
    // The same process again: the character is no longer listed, so the row fails, although the
    // object itself still waits in the deletion queue.
    EXPECT_FALSE(Answer("_RemovePlayer", player));
    EXPECT_EQ(Last(), "Player doesn't exist");

    SCENE_ARGS object;
    object.Process(0, box->GetProcess());
    ASSERT_TRUE(Answer("_RemoveObject", object));
    EXPECT_FALSE(Holds(scene->objects, box));
    EXPECT_FALSE(Answer("_RemoveObject", object));
    EXPECT_EQ(Last(), "Object doesn't exist");

    SCENE_ARGS dialog;
    dialog.Process(0, talk->GetProcess());
    ASSERT_TRUE(Answer("_RemoveDialog", dialog));
    EXPECT_TRUE(scene->dialogs.empty());
    EXPECT_FALSE(Answer("_RemoveDialog", dialog));
    EXPECT_EQ(Last(), "Dialog doesn't exist");

    SCENE_ARGS none;
    ASSERT_TRUE(Answer("_RemoveAllPlayers", none));
    EXPECT_TRUE(scene->characters.empty());
    // Clearing a vector keeps its storage, so a capacity of zero shows that the row gives the
    // memory back as well.
    EXPECT_EQ(scene->characters.capacity(), 0u);
    ASSERT_TRUE(Answer("_RemoveAllObjects", none));
    EXPECT_TRUE(scene->objects.empty());
    // Reading the removed character is valid here because removal ends a member at once but leaves
    // its deletion to the next pass. After that pass the pointers to removed members must not be
    // used.
    EXPECT_TRUE(other->HasEnded());
    // Queued, not yet deleted: the next pass deletes them.
    const size_t before = Output().size();
    Pass();
    const Trace after = Since(before);
    for (const char* gone : {"deleted character hero", "deleted character other", "deleted object box",
                             "deleted object door", "deleted dialog talk"})
        EXPECT_NE(std::find(after.begin(), after.end(), gone), after.end()) << gone;
}

TEST_F(SceneMemberNativesTest, ChooseAndRemoveKeepsOrRemovesTheListedMembers)
{
    // One call of the row with its expected outcome. The numbers are positions in the members
    // vector built for each case, so the order of creation there must match the numbering.
    struct CASE {
        const char* what;
        std::vector<int> listed;  // member numbers, -1 for a number item
        bool removeListed;
        std::vector<int> kept;    // member numbers left; 6 is the level
        // How many times the bad process message is expected. In the last case seven members are
        // searched for in a list that starts with a number: six searches stop there and print, and
        // the interface's search passes over it and finds its process in third place, so only
        // member 5 stays.
        int badProcessMessages;
    };
    // Members: 0 character a, 1 character b, 2 object, 3 sound effect,
    // 4 dialogue, 5 interface, 6 the level.
    const CASE cases[] = {
        {"keep two", {0, 2}, false, {0, 2}, 0},
        {"remove two", {0, 2}, true, {1, 3, 4, 5, 6}, 0},
        {"empty list keeps nothing", {}, false, {}, 0},
        {"empty list removes nothing", {}, true, {0, 1, 2, 3, 4, 5, 6}, 0},
        {"keep the level", {6}, false, {6}, 0},
        // A number first: the search ends for every member but the
        // interfaces, which skip it; each search prints the message.
        {"number before", {-1, 0, 5}, false, {5}, 6},
    };
    for (const CASE& c : cases) {
        // Built anew for each case, because the case before has ended and deleted its own members.
        std::vector<SCRIPTABLE*> members = {Character("a"), Character("b"), Object("o"),
                                            Member(scene->soundEffects, "sfx", "x"),
                                            Member(scene->dialogs, "dialog", "d"),
                                            Member(scene->interfaces, "interface", "i"), Level("L")};
        std::vector<PROCESS_ID*> processes;
        // A negative number becomes a null process, which SetProcessList turns into an integer
        // item.
        for (int n : c.listed)
            processes.push_back(n < 0 ? nullptr : members[size_t(n)]->GetProcess());
        SCENE_ARGS args;
        SetProcessList(args.values[0], processes);
        args.Boolean(1, c.removeListed);
        const size_t before = Output().size();
        ASSERT_TRUE(Answer("_ChooseAndRemove", args)) << c.what;
        const Trace printed = Since(before);
        EXPECT_EQ(std::count(printed.begin(), printed.end(), "!!!!!!!!! Bad PROCESS_ID !!!!!!!!!!!"),
                  c.badProcessMessages)
            << c.what;
        for (size_t n = 0; n < members.size(); ++n) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), int(n)) != c.kept.end();
            SCRIPTABLE* m = members[n];
            // A member counts as listed if it is in one of the five lists or is the scene's
            // current level.
            const bool listed = Holds(scene->characters, m) || Holds(scene->objects, m) ||
                                Holds(scene->soundEffects, m) || Holds(scene->dialogs, m) ||
                                Holds(scene->interfaces, m) || scene->GetLevel() == m;
            EXPECT_EQ(listed, kept) << c.what << " member " << n;
            // Leaving the scene and ending go together: a removed member must have ended and a
            // kept one must not. This has to be read before the pass below deletes the removed
            // ones.
            EXPECT_EQ(m->HasEnded(), !kept) << c.what << " member " << n;
        }
        // Clearing removes what the case kept and the pass deletes everything queued, so the next
        // case starts with an empty scene and its counts do not mix with this one's.
        scene->Clear();
        Pass();
    }
    SCENE_ARGS wrong;
    // A number where the list belongs is refused with a message. Below, a proper empty list with a
    // number where the boolean belongs is refused silently.
    wrong.Integer(0, 1).Boolean(1, true);
    EXPECT_FALSE(Answer("_ChooseAndRemove", wrong));
    EXPECT_EQ(Last(), "!!!!!!!!! Bad list !!!!!!!!!!!");
    SetProcessList(wrong.values[0], {});
    wrong.Integer(1, 1);
    const size_t before = Output().size();
    EXPECT_FALSE(Answer("_ChooseAndRemove", wrong));
    EXPECT_EQ(Output().size(), before);
}

TEST_F(SceneMemberNativesTest, SetEnableAllSwitchesEveryMembersProcessButTheScenes)
{
    std::vector<SCRIPTABLE*> members = {Character("a"), Object("o"), Member(scene->soundEffects, "sfx", "x"),
                                        Member(scene->dialogs, "dialog", "d"),
                                        Member(scene->interfaces, "interface", "i"), Level("L")};
    SCENE_ARGS off;
    off.Boolean(0, false);
    ASSERT_TRUE(Answer("_SetEnableAll", off));
    // Being switched off is read from the alive bit of each member's process, and the members stay
    // in their lists.
    for (SCRIPTABLE* m : members)
        EXPECT_EQ(m->GetProcess()->flags & PROCESS_ID::kAlive, 0u);
    // The scene's own process must stay alive.
    EXPECT_NE(scene->GetProcess()->flags & PROCESS_ID::kAlive, 0u);
    // A member made in between keeps its own flag.
    TRACE_OBJECT* late = Object("late");
    SCENE_ARGS on;
    on.Boolean(0, true);
    ASSERT_TRUE(Answer("_SetEnableAll", on));
    for (SCRIPTABLE* m : members)
        EXPECT_NE(m->GetProcess()->flags & PROCESS_ID::kAlive, 0u);
    EXPECT_NE(late->GetProcess()->flags & PROCESS_ID::kAlive, 0u);
    // The integer 1 is not taken for true: the row wants a boolean.
    on.Integer(0, 1);
    EXPECT_FALSE(Answer("_SetEnableAll", on));
}

TEST_F(SceneMemberNativesTest, MembersRemovingThemselvesMidFrameAreUpdatedOnceAndDeletedBetweenFrames)
{
    TRACE_OBJECT* a = Object("a");
    TRACE_OBJECT* b = Object("b");
    TRACE_OBJECT* c = Object("c");
    TRACE_OBJECT* d = Object("d");
    TRACE_CHARACTER* hero = Character("hero");
    TRACE_CHARACTER* other = Character("other");
    // a removes itself; b removes itself and d; the hero removes every
    // character through the scene's row; c enumerates what is left.
    auto removeObject = [this](TRACE_OBJECT* object) {
        SCENE_ARGS args;
        args.Process(0, object->GetProcess());
        EXPECT_TRUE(Answer("_RemoveObject", args));
    };
    // The callbacks copy the pointers and the helper lambda, so each one carries what it needs
    // when the scene calls it during the pass.
    a->onUpdate = [=] { removeObject(a); };
    b->onUpdate = [=] {
        removeObject(b);
        removeObject(d);
    };
    // By the time c is updated, a, b and d have left the list, so the count is 1 and index 0 is c
    // itself. The ASSERT macros return from this lambda only, not from the test.
    c->onUpdate = [this] {
        SCENE_ARGS none;
        ASSERT_TRUE(Answer("_GetObjectsCount", none));
        TraceLine("objects", std::to_string(MainVMThread->result.AsInteger()));
        SCENE_ARGS zero;
        zero.Integer(0, 0);
        ASSERT_TRUE(Answer("_GetObjectAt", zero));
        EXPECT_EQ(MainVMThread->result.GetProcessID(), scene->objects[0]->GetProcess());
    };
    // The removal covers the character being updated and the one after it, so "other" ends without
    // an update of its own.
    hero->onUpdate = [this] {
        SCENE_ARGS none;
        EXPECT_TRUE(Answer("_RemoveAllPlayers", none));
    };
    const size_t before = Output().size();
    // Characters are updated before objects. The object d is removed by b before its turn, so the
    // trace has its end and its deletion but no "object d" line.
    Pass();
    // Each removal ends the member at once; the deletions come after the
    // scene's update, in the order of the queue.
    EXPECT_EQ(Since(before),
              (Trace{"character hero", "end character hero", "end character other", "object a", "end object a",
                     "object b", "end object b", "end object d", "object c", "objects 1", "deleted character hero",
                     "deleted character other", "deleted object a", "deleted object b", "deleted object d",
                     "render S"}))
        << RawOutput();
    ASSERT_EQ(scene->objects.size(), 1u);
    EXPECT_EQ(scene->objects[0], c);
    EXPECT_TRUE(scene->characters.empty());
    (void)other;
    // The second frame shows that nothing removed is updated or deleted again: c alone is left.
    const size_t next = Output().size();
    Pass();
    EXPECT_EQ(Since(next), (Trace{"object c", "objects 1", "render S"})) << RawOutput();
}

// A dialogue's script runs before it is listed and reaches the scene's
// rows (`_GetGame` answers the scene); a missing script lists nothing and
// the dialogue made for it is released.
TEST_F(SceneMemberNativesTest, DialoguesAreListedOnceTheirScriptRan)
{
    // The script stores what `_GetGame` answers in the dialogue's user data. Finding the scene's
    // process there later proves both that the script ran and that it could already reach the
    // scene.
    WriteScript("talk.logo", "_SetUserData _GetGame\n");
    SCENE_ARGS talk;
    talk.Text(0, "talk.logo");
    ASSERT_TRUE(Answer("_CreateDialog", talk));
    ASSERT_EQ(scene->dialogs.size(), 1u);
    auto* dialog = static_cast<DIALOG*>(scene->dialogs[0]);
    EXPECT_STREQ(dialog->GetClassName(), "Dialog");
    EXPECT_EQ(dialog->GetOwner(), scene);
    EXPECT_EQ(MainVMThread->result.GetProcessID(), dialog->GetProcess());
    EXPECT_EQ(dialog->UserData().type, uint32_t(TYPE_PROCESSID));
    EXPECT_EQ(dialog->UserData().GetProcessID(), scene->GetProcess());

    SCENE_ARGS missing;
    missing.Text(0, "none.logo");
    // The length before the call lets the test see that exactly one entry was queued, the dialogue
    // made for the missing script.
    const size_t queued = DeletionQueue().size();
    EXPECT_FALSE(Answer("_CreateDialog", missing));
    EXPECT_EQ(Last(), "Script doesn't exist!!!");  // an entry of the output, its line break framed
    // Unlike `_CreateSFX`, a missing script leaves the list as it was.
    EXPECT_EQ(scene->dialogs.size(), 1u);
    ASSERT_EQ(DeletionQueue().size(), queued + 1);
    EXPECT_STREQ(DeletionQueue().back()->GetClassName(), "Dialog");
    // A number in place of the script's name is refused and lists nothing.
    SCENE_ARGS number;
    number.Number(0, 3.0f);
    EXPECT_FALSE(Answer("_CreateDialog", number));
    EXPECT_EQ(scene->dialogs.size(), 1u);
}

namespace {

// `_LinkParticleEmitter`: under the engine scene for an empty name, under
// the scene's node of that name otherwise; another class or a missing node
// refused.
TEST_F(SceneMemberNativesTest, EmittersAreLinkedUnderTheSceneOrOneOfItsNodes)
{
    qzcScene* engineScene = scene->GetEngineScene();
    ASSERT_NE(engineScene, nullptr);
    qztPtr<qzcNode> mast(static_cast<qzcNode*>(qzCreate(6)));
    mast->SetName("mast");
    mast->Link(engineScene);
    // Holds the emitter object between the calls. Under stress an allocation can move objects, so
    // the test keeps this holder and not a raw pointer to the object.
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(PARTICLE_EMITTER::Create());
    // Looks the object up through the holder on each use, because a pointer kept from an earlier
    // call could be stale after a move.
    auto emitter = [&] { return static_cast<PARTICLE_EMITTER*>(held.value.GetObject())->Emitter(); };
    ASSERT_NE(emitter(), nullptr);
    struct CASE {
        const char* name;
        bool linked;
        qzcNode* parent;  // after the call
    };
    // The cases share one emitter and depend on their order: the first links it under the scene,
    // the second moves it under mast, and the refused third must leave it there.
    const CASE cases[] = {{"", true, engineScene}, {"mast", true, mast}, {"nowhere", false, mast}};
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Text(1, c.name);
        // Taken from the holder after the text argument is set, so the object's current address is
        // the one passed.
        args.values[0].SetObject(held.value.GetObject());
        const size_t before = Output().size();
        EXPECT_EQ(Answer("_LinkParticleEmitter", args), c.linked) << c.name;
        EXPECT_EQ(emitter()->GetParent(), c.parent) << c.name;
        if (!c.linked) {
            EXPECT_EQ(Since(before), Trace{"Node doesn't exist"});
        }
    }
    // Not an emitter: false, no message.
    SCENE_ARGS args;
    args.Integer(0, 1).Text(1, "");
    const size_t before = Output().size();
    EXPECT_FALSE(Answer("_LinkParticleEmitter", args));
    EXPECT_EQ(Since(before), Trace{});
    // The refused call left the emitter where the earlier cases had put it.
    EXPECT_EQ(emitter()->GetParent(), mast.get());
}

} // namespace
