// The animation, note-track and animated-texture rows of the "Level"
// table as tables of calls: what each answers, prints and changes, for
// wrong argument types, unknown indices, nodes and textures, files not
// loaded yet and animations without a clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/level/level_animation_fixture.h"

namespace {

// Check compares printed messages whole, so each character counts, the punctuation included. The
// line break that opens kNoClock belongs to the same printed entry and does not make a second one.
const std::string kUnknown = "!!!!!!!!!!!!!!! Can't find this animation !!!!!!!!!!!!!!!!!!!!!!";
const std::string kNoClock = "\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!";

// One call of a row and what it must do. The arguments are a function, not ready values, because
// Check builds a fresh set for each call and list arguments have to be made in place inside it.
// `answer` is whether the row succeeds, not the value it leaves for the script, and an empty
// `printed` demands silence.
struct ROW_CASE {
    const char* row;
    std::function<void(LEVEL_ARGS&)> arguments;
    bool answer;
    std::vector<std::string> printed;
};

// Fills the slots from 0 in the order given: {2, 0, 1} puts 2 in slot 0, 0 in slot 1 and 1 in slot
// 2. It suits only calls whose arguments are all numbers, so mixed calls chain the setters
// themselves.
LEVEL_ARGS& Numbers(LEVEL_ARGS& args, std::initializer_list<float> numbers)
{
    int i = 0;
    for (float number : numbers)
        args.Number(i++, number);
    return args;
}

// Each test starts with two registered animations and nothing playing: index 0 is "swing.qz", 30
// frames with a clock, and index 1 is "still.qz", which has no clock. That makes 2 the first
// unknown index, which the tables rely on.
class LevelAnimationRowsTest : public LevelAnimationTest {
protected:
    void SetUp() override
    {
        LevelAnimationTest::SetUp();
        SaveAnimation("swing.qz", 0.0f, 30.0f);
        // Written by hand because SaveAnimation gives its files a clock, and this one has to lack
        // it.
        qztPtr<qzcScene> still(NewEngineScene());
        const std::string path = std::string(GetDataRoot()) + "/EXTDataAnimation/still.qz";
        ASSERT_EQ(qzSave(path.c_str(), still, 3), qzOK);
        Start();
        // The tables name animations by number, so the order of these two loads is fixed. A fatal
        // failure here keeps the test body from running with the wrong indices.
        ASSERT_EQ(Load("swing.qz"), 0);
        ASSERT_EQ(Load("still.qz", true), 1);
    }
    // Runs the cases one after another on the same level, so what one case changes is there for
    // the next. Arguments and messages are new for each case. The checks do not abort, so one
    // wrong row still lets the others be tried.
    void Check(const std::vector<ROW_CASE>& cases)
    {
        for (const ROW_CASE& c : cases) {
            LEVEL_ARGS args;
            c.arguments(args);
            std::vector<std::string> out;
            EXPECT_EQ(Row(c.row, args, &out), c.answer) << c.row;
            EXPECT_EQ(out, c.printed) << c.row;
        }
    }
    // Reads what the last successful row left on the main script thread. Take it before the next
    // row is called, since the rows share that one place.
    float FloatResult() const { return MainVMThread->result.AsFloat(); }
};

} // namespace

// Separates two kinds of refusal: an argument of the wrong type fails without a word, while an
// unknown index, node or texture fails with its message. Stopping index 0 while nothing plays it
// succeeds, whereas pausing it in the same state fails.
TEST_F(LevelAnimationRowsTest, WrongTypesAndUnknownThingsFailWithTheirMessages)
{
    // One character more than the 259 the message allows, so this is the shortest name refused for
    // its length.
    const std::string longName(260, 'a');
    Check({
        {"_GetAnimation", [](LEVEL_ARGS& a) { a.Number(0, 1.0f).Boolean(1, false); }, false, {}},
        {"_GetAnimation", [](LEVEL_ARGS& a) { a.Text(0, "swing.qz").Number(1, 1.0f); }, false, {}},
        {"_GetAnimation",
         [](LEVEL_ARGS& a) { a.Text(0, "../swing.qz").Boolean(1, false); },
         false,
         {"_GetAnimation : name refused (outside the data folder) : ../swing.qz"}},
        {"_GetAnimation",
         [&](LEVEL_ARGS& a) { a.Text(0, longName.c_str()).Boolean(1, false); },
         false,
         {"_GetAnimation : name refused (longer than 259 characters) : " + longName}},
        {"_PlayAnimation",
         [](LEVEL_ARGS& a) { a.Text(0, "nowhere").Number(1, 0).Boolean(2, false).Boolean(3, false); },
         false,
         {"!!!Node doesn't exist !!!!", "nowhere", ""}},
        {"_PlayAnimation",
         [](LEVEL_ARGS& a) { a.Text(0, "door").Number(1, 2).Boolean(2, false).Boolean(3, false); },
         false,
         {kUnknown}},
        {"_PlayAnimation", [](LEVEL_ARGS& a) { a.Text(0, "door").Number(1, 0).Number(2, 1).Boolean(3, false); }, false, {}},
        {"_PlayAnimationOnNode",
         [](LEVEL_ARGS& a) {
             // One name where the row wants two, a source and a target. The refusal is silent even
             // though "door" exists, so it concerns the shape of the list and not the node.
             LIST* one = NewList(a.values[0]);
             core_natives::AppendText(*one, "door");
             a.Number(1, 0).Boolean(2, false).Boolean(3, false);
         },
         false,
         {}},
        {"_PlayAnimationOnNode",
         [](LEVEL_ARGS& a) {
             // The first name is good and the second is not, so the message has to come from
             // looking up the second. It arrives as three entries: the text, the name and an empty
             // one.
             LIST* two = NewList(a.values[0]);
             core_natives::AppendText(*two, "door");
             core_natives::AppendText(*two, "nowhere");
             a.Number(1, 0).Boolean(2, false).Boolean(3, false);
         },
         false,
         {"!!!Node doesn't exist !!!!", "nowhere", ""}},
        {"_PlayAnimationFrameToFrame",
         [](LEVEL_ARGS& a) {
             // Both frames are valid ones for a 30-frame animation, which leaves the unknown index
             // 5 as the only reason to fail.
             LIST* frames = NewList(a.values[2]);
             frames->At(frames->AddSlot()).SetFloat(0.0f);
             frames->At(frames->AddSlot()).SetFloat(1.0f);
             a.Text(0, "door").Number(1, 5);
             a.Boolean(3, false);
         },
         false,
         {kUnknown}},
        {"_StopAnimation", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {kUnknown}},
        {"_StopAnimation", [](LEVEL_ARGS& a) { Numbers(a, {-1}); }, false, {kUnknown}},
        {"_StopAnimation", [](LEVEL_ARGS& a) { Numbers(a, {0}); }, true, {}},
        // Nothing plays it.
        {"_SetAnimationPaused", [](LEVEL_ARGS& a) { a.Number(0, 0).Boolean(1, true); }, false, {kUnknown}},
        {"_GetAnimationFrame", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {kUnknown}},
        {"_SetAnimationFrame", [](LEVEL_ARGS& a) { Numbers(a, {2, 1}); }, false, {kUnknown}},
        {"_InAnimationFrame", [](LEVEL_ARGS& a) { Numbers(a, {2, 0, 1}); }, false, {kUnknown}},
        {"_GetAnimationFrameCount", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {kUnknown}},
        {"_GetAnimationTotalTime", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {kUnknown}},
        // A file without a clock has no frames.
        {"_GetAnimationFrameCount", [](LEVEL_ARGS& a) { Numbers(a, {1}); }, false, {}},
        {"_InAnimationFrame", [](LEVEL_ARGS& a) { Numbers(a, {1, 0, 1}); }, false, {kNoClock}},
        {"_GetAnimationOnFrameFunction", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {"Animation doesn't exist"}},
        {"_GetAnimationNameAt", [](LEVEL_ARGS& a) { Numbers(a, {2}); }, false, {"Animation doesn't exist"}},
        {"_SetPlayerExternalAnimation", [](LEVEL_ARGS& a) { Numbers(a, {0, 0}); }, false, {}},
        {"_AddPlayerExternalAnimation", [](LEVEL_ARGS& a) { Numbers(a, {0, 0}); }, false, {}},
        {"_GetNodeTrackCount", [](LEVEL_ARGS& a) { a.Text(0, "nowhere"); }, false, {"Node doesn't exist!!!", "nowhere", ""}},
        {"_GetNodeTrack", [](LEVEL_ARGS& a) { a.Text(0, "door").Number(1, 0); }, false, {"Node track doesn't exist!!!"}},
        {"_SetAnimatedTextureTime", [](LEVEL_ARGS& a) { a.Text(0, "nothing").Number(1, 1); }, false, {"texture doesn't exist!!!"}},
        {"_SetAnimatedTextureFrame", [](LEVEL_ARGS& a) { a.Text(0, "nothing").Number(1, 1); }, false, {"texture doesn't exist!!!"}},
        {"_AttachAnimatedTextureToAnimation", [](LEVEL_ARGS& a) { a.Text(0, "nothing").Number(1, 0); }, false, {"texture doesn't exist!!!"}},
    });
    // None of the failures registered, loaded or played anything.
    EXPECT_EQ(level->GetAnimationCount(), 2);
    // Several of the calls above passed the valid index 0, for example the play on "nowhere" and
    // the stop that succeeded. The null scene shows that none of them read the file.
    EXPECT_TRUE(level->animationPlays.empty());
    EXPECT_EQ(level->GetAnimation(0), nullptr);
    EXPECT_TRUE(level->animatedTextureLinks.empty());
}

// Registration keeps only what is needed to find the file later. Frame, name, count and function
// must be answered without reading it, and the null scene after the calls is the proof.
TEST_F(LevelAnimationRowsTest, BeforeTheFirstLoadTheRowsAnswerFromTheRegistration)
{
    LEVEL_ARGS frame;
    Numbers(frame, {0});
    ASSERT_TRUE(Row("_GetAnimationFrame", frame));
    // -1 stands for "nothing plays it", because 0 is a real frame.
    EXPECT_FLOAT_EQ(FloatResult(), -1.0f);
    LEVEL_ARGS set;
    Numbers(set, {0, 12});
    // Setting a frame succeeds although there is no clock to move yet, and it must not load the
    // file to get one.
    ASSERT_TRUE(Row("_SetAnimationFrame", set));
    EXPECT_EQ(level->GetAnimation(0), nullptr);
    LEVEL_ARGS window;
    Numbers(window, {0, 0, 30});
    ASSERT_TRUE(Row("_InAnimationFrame", window));
    // The type is checked first, so that "not in the window" is a real false and not the number
    // left by the frame query above.
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    LEVEL_ARGS name;
    Numbers(name, {1});
    ASSERT_TRUE(Row("_GetAnimationNameAt", name));
    EXPECT_EQ(std::string(MainVMThread->result.GetString()->ToUtf8().get()), "still.qz");
    LEVEL_ARGS count;
    ASSERT_TRUE(Row("_GetAnimationCount", count));
    EXPECT_TRUE(MainVMThread->result.IsInteger());
    EXPECT_EQ(MainVMThread->result.GetInteger(), 2);
    LEVEL_ARGS function;
    Numbers(function, {0});
    ASSERT_TRUE(Row("_GetAnimationOnFrameFunction", function));
    // A registered animation without a function succeeds with nil. An unknown index makes the same
    // row fail with a message instead.
    EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
    EXPECT_EQ(level->GetAnimation(0), nullptr);
}

TEST_F(LevelAnimationRowsTest, TheQueriesReadTheFirstClockAndThePlays)
{
    LEVEL_ARGS frames;
    Numbers(frames, {0});
    // Unlike the rows of the test before, this one needs the clock's range, so it loads the file;
    // the scene is there afterwards.
    ASSERT_TRUE(Row("_GetAnimationFrameCount", frames));
    EXPECT_FLOAT_EQ(FloatResult(), 30.0f);
    ASSERT_NE(level->GetAnimation(0), nullptr);
    LEVEL_ARGS total;
    Numbers(total, {0});
    ASSERT_TRUE(Row("_GetAnimationTotalTime", total));
    // Seconds, not frames: 30 frames at 30 a second make 1.0.
    EXPECT_FLOAT_EQ(FloatResult(), (30.0f - 0.0f) / kFps);
    LEVEL_ARGS name;
    Numbers(name, {0});
    ASSERT_TRUE(Row("_GetAnimationNameAt", name));
    EXPECT_EQ(std::string(MainVMThread->result.GetString()->ToUtf8().get()), "swing.qz");

    ASSERT_TRUE(Play("door", 0, false, true));
    Step(2.5f);
    LEVEL_ARGS pause;
    pause.Number(0, 0).Boolean(1, true);
    ASSERT_TRUE(Row("_SetAnimationPaused", pause));
    // The paused update must leave the play where it was: 2.5 after the first step and still 2.5
    // here, not 5.
    Step(2.5f);
    LEVEL_ARGS frame;
    Numbers(frame, {0});
    ASSERT_TRUE(Row("_GetAnimationFrame", frame));
    EXPECT_NEAR(FloatResult(), 2.5f, 1e-3f);
    LEVEL_ARGS played;
    ASSERT_TRUE(Row("_GetAnimationsPlayed", played));
    ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
    LIST* list = MainVMThread->result.GetList();
    ASSERT_EQ(list->Count(), 1u);
    LIST* entry = list->At(0).GetList();
    ASSERT_EQ(entry->Count(), 9u);
    // The entry's order is what scripts index by: animation index, node name, loop, paused,
    // reverse, range start, range end, previous frame, current frame. Only the last keeps its
    // fraction. The previous frame being 0 also shows that the paused update did not move it up to
    // 2.5.
    EXPECT_EQ(entry->At(0).GetInteger(), 0);
    EXPECT_EQ(std::string(entry->At(1).GetString()->ToUtf8().get()), "door");
    EXPECT_TRUE(entry->At(2).GetBoolean());   // loop
    EXPECT_TRUE(entry->At(3).GetBoolean());   // paused
    EXPECT_FALSE(entry->At(4).GetBoolean());  // reverse
    EXPECT_EQ(entry->At(5).GetInteger(), 0);
    EXPECT_EQ(entry->At(6).GetInteger(), 30);
    EXPECT_EQ(entry->At(7).GetInteger(), 0);  // previous frame 0, truncated
    EXPECT_NEAR(entry->At(8).AsFloat(), 2.5f, 1e-3f);

    LEVEL_ARGS set;
    Numbers(set, {0, 40});
    // The play is still paused, which stops updates from moving it but not this row.
    ASSERT_TRUE(Row("_SetAnimationFrame", set));
    // The clock's end mode loops: 40 comes back as 10, for the play too.
    EXPECT_NEAR(level->animationPlays[0].currentFrame, 10.0f, 1e-3f);
    // Both frames move together, so the jump does not count as a step that passed over the frames
    // in between.
    EXPECT_NEAR(level->animationPlays[0].previousFrame, 10.0f, 1e-3f);

    LEVEL_ARGS stopAll;
    ASSERT_TRUE(Row("_StopAllAnimations", stopAll));
    EXPECT_TRUE(level->animationPlays.empty());
    // Stopping has to take the animation's controller off the node as well as drop the play.
    EXPECT_EQ(level->FindMesh("door")->GetPRS(), nullptr);
    ASSERT_TRUE(Row("_GetAnimationFrame", frame));
    EXPECT_FLOAT_EQ(FloatResult(), -1.0f);
}

TEST_F(LevelAnimationRowsTest, StopTakesTheAnimationOffItsNodes)
{
    ASSERT_TRUE(Play("door", 0, false, true));
    // Without this check the null test at the end would also pass for a play that had never
    // reached the node.
    EXPECT_NE(level->FindMesh("door")->GetPRS(), nullptr);
    LEVEL_ARGS stop;
    Numbers(stop, {0});
    ASSERT_TRUE(Row("_StopAnimation", stop));
    EXPECT_TRUE(level->animationPlays.empty());
    EXPECT_EQ(level->FindMesh("door")->GetPRS(), nullptr);
}

TEST_F(LevelAnimationRowsTest, NoteTracksOfANode)
{
    // Tracks are numbered in the order they were added, so "open" is 0 and "close" is 1.
    qzcNode* door = level->FindMesh("door");
    for (const char* name : {"open", "close"}) {
        auto* track = static_cast<qzcNamable*>(qzCreate(qzCLASS_Namable));
        track->SetName(name);
        door->AddNotetrack(track);
    }
    LEVEL_ARGS count;
    count.Text(0, "door");
    ASSERT_TRUE(Row("_GetNodeTrackCount", count));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        LEVEL_ARGS track;
        track.Text(0, "door").Number(1, float(i));
        ASSERT_TRUE(Row("_GetNodeTrack", track));
        EXPECT_EQ(std::string(MainVMThread->result.GetString()->ToUtf8().get()), i == 0 ? "open" : "close");
    }
    std::vector<std::string> out;
    LEVEL_ARGS past;
    // With two tracks, index 2 equals the count and is the first one past the end.
    past.Text(0, "door").Number(1, 2);
    EXPECT_FALSE(Row("_GetNodeTrack", past, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node track doesn't exist!!!"}));
}

// Covers the steps after the name is found. "plain" exists but is of the wrong class; "bare" is of
// the right class but has no clock. With "plain" the animation index is the valid 0, so the
// complaint is about the texture; with "bare" it is the unknown 2, so the complaint is about the
// animation.
TEST_F(LevelAnimationRowsTest, TextureRowsRefuseATextureThatIsNotAnimated)
{
    qztPtr<qzcBaseTexture> plain(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    // The rows look textures up by name in the graphics handle, so each has to be added there
    // under the name the cases use.
    qzGetGfxHandle()->AddTexture(plain.get());
    qztPtr<qzcTextureAnimated> bare(static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated)));
    bare->SetName("bare");
    qzGetGfxHandle()->AddTexture(bare.get());
    Check({
        {"_SetAnimatedTextureTime", [](LEVEL_ARGS& a) { a.Text(0, "plain").Number(1, 1); }, false, {"texture isn't animated!!!"}},
        {"_SetAnimatedTextureFrame", [](LEVEL_ARGS& a) { a.Text(0, "plain").Number(1, 1); }, false, {"texture isn't animated!!!"}},
        {"_AttachAnimatedTextureToAnimation", [](LEVEL_ARGS& a) { a.Text(0, "plain").Number(1, 0); }, false, {"texture isn't animated!!!"}},
        {"_AttachAnimatedTextureToAnimation", [](LEVEL_ARGS& a) { a.Text(0, "bare").Number(1, 2); }, false, {"animation doesn't exist!!!"}},
        // A texture without a clock of its own: nothing to set.
        {"_SetAnimatedTextureTime", [](LEVEL_ARGS& a) { a.Text(0, "bare").Number(1, 1); }, true, {}},
    });
    EXPECT_TRUE(level->animatedTextureLinks.empty());
    // The handle is shared and outlives this level, so the textures are taken out again to keep
    // their names from reaching later tests.
    qzGetGfxHandle()->RemoveTexture("plain");
    qzGetGfxHandle()->RemoveTexture("bare");
}

TEST_F(LevelAnimationRowsTest, ExternalAnimationsNeedACharacterOfTheScene)
{
    std::vector<std::string> out;
    LEVEL_ARGS args;
    // The level's own process passes as a process argument but is no character, so the rows get
    // past the type check and fail on the lookup. Given plain numbers, the same rows fail
    // silently.
    args.values[0].SetProcessID(level->GetProcess());
    args.Number(1, 0);
    EXPECT_FALSE(Row("_SetPlayerExternalAnimation", args, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Player doesn't exist"}));
    // The same `out` is passed again and must hold one message, so a call replaces what the
    // previous one left there.
    EXPECT_FALSE(Row("_AddPlayerExternalAnimation", args, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Player doesn't exist"}));
}

TEST_F(LevelAnimationRowsTest, ATimelineTakesARegisteredAnimationOnceItIsLoaded)
{
    LEVEL_ARGS create;
    create.Text(0, "rail");
    ASSERT_TRUE(Row("_CreateTimeline", create));
    TIMELINE* rail = level->FindTimeline(STRING("rail"));
    ASSERT_NE(rail, nullptr);
    struct CASE {
        const char* timeline;
        float index;
        bool answer;
        std::vector<std::string> printed;
    };
    // Registered but never played: no scene yet.
    const CASE before[] = {{"rail", 0.0f, false, {"animation doesn't exist"}},
                           {"rail", 5.0f, false, {"animation doesn't exist"}},
                           {"gone", 0.0f, false, {"TIMELINE doesn't exist"}}};
    // Index 0 is registered but not loaded and index 5 was never registered; both give the same
    // message, since the row asks for a scene and neither has one.
    for (const CASE& c : before) {
        LEVEL_ARGS args;
        args.Text(0, c.timeline).Number(1, c.index);
        std::vector<std::string> out;
        EXPECT_EQ(Row("_SetTimelineAnimation", args, &out), c.answer) << c.timeline << " " << c.index;
        EXPECT_EQ(out, c.printed) << c.timeline << " " << c.index;
    }
    EXPECT_EQ(rail->animation.get(), nullptr);
    // Playing on any node loads the file, and that is all the timeline was waiting for.
    ASSERT_TRUE(Play("door", 0, false, true));
    ASSERT_NE(level->GetAnimation(0), nullptr);
    LEVEL_ARGS args;
    args.Text(0, "rail").Number(1, 0.0f);
    std::vector<std::string> out;
    EXPECT_TRUE(Row("_SetTimelineAnimation", args, &out));
    EXPECT_TRUE(out.empty());
    // The timeline holds the level's own scene, not a second copy of it.
    EXPECT_EQ(rail->animation.get(), level->GetAnimation(0));
}
