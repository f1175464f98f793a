// The "Scene" rows that make interactive objects (`_CreateObject`,
// `_CreateObjectAt`, `_ResetObject`) and the "Level" row that forwards
// `_CreateObject` to the level's scene, called as the machine calls them
// and from a level script.
#include <gtest/gtest.h>

#include "tests/runtime/level/objects/object_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

// The three scripts each print their own name, so the output shows which object's script ran and
// how often. Create and CreateAt call the Scene rows directly, and Listed gives the order of the
// scene's list.
class SceneObjectRowsTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        for (const char* name : {"A", "B", "C"})
            WriteScript(std::string(name) + ".logo", std::string("_Print \"object ") + name + "\"\n");
    }
    // Answers what the row answers. The output size is noted before the call, so out receives only
    // the lines this call printed.
    bool CreateAt(const char* script, float index, std::vector<std::string>* out = nullptr)
    {
        SCENE_ARGS args;
        args.Text(0, script).Number(1, index);
        const size_t before = Output().size();
        const bool answer = CallScene(scene, "_CreateObjectAt", args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }
    // The same call without an index, through _CreateObject.
    bool Create(const char* script, std::vector<std::string>* out = nullptr)
    {
        SCENE_ARGS args;
        args.Text(0, script);
        const size_t before = Output().size();
        const bool answer = CallScene(scene, "_CreateObject", args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }
    // The scripts' names of the listed objects, in list order.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (SCENE_OBJECT* object : scene->objects)
            names.push_back(object->GetName().ToUtf8().get());
        return names;
    }
};

TEST_F(SceneObjectRowsTest, AnObjectIsListedBeforeItsScriptRunsAndAnswersItsProcess)
{
    // The script prints the object count while it runs. A 1 is only possible if the new object is
    // already in the list at that moment.
    WriteScript("Count.logo", "_Print _GetObjectsCount\n");
    std::vector<std::string> out;
    ASSERT_TRUE(Create("Count.logo", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"1"}));
    ASSERT_EQ(scene->objects.size(), 1u);
    EXPECT_EQ(MainVMThread->result.type, TYPE_PROCESSID);
    EXPECT_EQ(MainVMThread->result.GetProcessID(), scene->objects[0]->GetProcess());
    auto* object = dynamic_cast<OBJECT*>(scene->objects[0]);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetScene(), scene);
}

TEST_F(SceneObjectRowsTest, AMissingScriptListsNothingAndNamesTheScript)
{
    // An object is listed first, so the failed call has something it could disturb.
    ASSERT_TRUE(Create("A.logo"));
    std::vector<std::string> out;
    EXPECT_FALSE(Create("Absent.logo", &out));
    // Guards the step back of three lines from the end below, which would be invalid on a shorter
    // output.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
              (std::vector<std::string>{"Script doesn't exist", "Absent.logo", ""}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.logo"}));
    // The object made for the absent script is not listed but waits in the deletion queue, which
    // is flushed here.
    EXPECT_EQ(DeletionQueue().size(), 1u);
    FlushDeletedObjects();
}

TEST_F(SceneObjectRowsTest, CreateAtInsertsAtAnIndexUpToTheCount)
{
    struct CASE {
        const char* script;
        float index;
        bool answer;
        std::vector<std::string> listed;
    };
    // The cases run in order on one scene, so each list builds on the one before and the rows
    // cannot be reordered. With three objects, index 3 would still be allowed and 4 is refused;
    // 1.5 is cut to 1 and lands between B and the older A.
    const CASE cases[] = {
        {"A.logo", 0.0f, true, {"A.logo"}},
        {"B.logo", 0.0f, true, {"B.logo", "A.logo"}},            // index 0: first
        {"C.logo", 2.0f, true, {"B.logo", "A.logo", "C.logo"}},  // the count: last
        {"A.logo", 4.0f, false, {"B.logo", "A.logo", "C.logo"}},  // the count + 1
        {"A.logo", -1.0f, false, {"B.logo", "A.logo", "C.logo"}},
        {"A.logo", 1.5f, true, {"B.logo", "A.logo", "A.logo", "C.logo"}},  // truncated
    };
    for (const CASE& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(CreateAt(c.script, c.index, &out), c.answer) << c.index;
        EXPECT_EQ(Listed(), c.listed) << c.index;
        // A refused index prints nothing, so the script did not run either.
        if (!c.answer) {
            EXPECT_TRUE(out.empty()) << c.index;
        }
    }
    // Unlike a missing script, a refused index leaves no object behind to delete.
    EXPECT_TRUE(DeletionQueue().empty());
    // A wrong type makes nothing.
    SCENE_ARGS wrong;
    // The index is a text that reads as a number; it is refused, not converted.
    wrong.Text(0, "A.logo").Text(1, "0");
    EXPECT_FALSE(CallScene(scene, "_CreateObjectAt", wrong.values));
    EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(SceneObjectRowsTest, ResetGivesAFreshNodeAndRunsTheScriptAgain)
{
    ASSERT_TRUE(Create("A.logo"));
    auto* object = dynamic_cast<OBJECT*>(scene->objects[0]);
    ASSERT_NE(object, nullptr);
    // Position, attachment and user matrix are moved off their starting values so that the reset
    // has something to undo.
    object->SetPosition(qzsPoint3f{1.0f, 2.0f, 3.0f});
    object->attached = 1;
    object->AttachUserMatrix(true);
    // Kept only to compare addresses after the reset; it must not be followed, since the object
    // has let go of that node by then.
    qzcNode* before = object->node.get();
    PROCESS_ID* process = object->GetProcess();
    SCENE_ARGS args;
    args.Process(0, process);
    const size_t mark = Output().size();
    ASSERT_TRUE(CallScene(scene, "_ResetObject", args.values));
    EXPECT_EQ(OutputSince(mark), (std::vector<std::string>{"object A"}));
    // The object's process is asked for again after the reset, not compared with the one passed
    // in.
    EXPECT_EQ(MainVMThread->result.GetProcessID(), object->GetProcess());
    EXPECT_NE(object->node.get(), before);
    EXPECT_EQ(object->matrix.getPosition(), (qzsPoint3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(object->box.centre, (qzsPoint3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(object->attached, 0);
    // A process no object has fails without a message.
    SCENE_ARGS other;
    // The scene's own process is a real process, but no object in the list has it.
    other.Process(0, scene->GetProcess());
    const size_t quiet = Output().size();
    EXPECT_FALSE(CallScene(scene, "_ResetObject", other.values));
    EXPECT_TRUE(OutputSince(quiet).empty());
}

TEST_F(SceneObjectRowsTest, ALevelScriptCreatesObjectsInItsScene)
{
    // The script calls _CreateObject on the level, which passes it on to the scene. The object's
    // line comes before "exists true", so its script has run by the time the call returns.
    LEVEL* level = MakeLevel("set o _CreateObject \"A.logo\"\n"
                             "_Print [\"exists \" _IsObjectExist o]\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.logo"}));
    const std::vector<std::string> out = OutputAfter("main done");
    // Only the last two lines matter, and this keeps the step back from the end within the output.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
              (std::vector<std::string>{"object A", "exists true"}))
        << RawOutput();
}

} // namespace
