// The life of a scripted object: attaching and loading a script, the
// registered descriptors, End once, Reset, deferred deletion and the flush
// between frames.
#include "tests/runtime/script/objects/scriptable_fixture.h"

#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable_thread.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/process_id.h"
#include "tests/support/temp_dir.h"

namespace {

// Deletes another object from its destructor, as owners of sub-objects do.
class CHAINED_SCRIPTABLE : public TEST_SCRIPTABLE {
public:
    // May stay null, which ends the chain.
    SCRIPTABLE* next = nullptr;
    ~CHAINED_SCRIPTABLE() override
    {
        if (next)
            next->DeleteLater();
    }
};

// Running the script sets the on-end function, and each run of finish adds 1 to ended, so the
// global counts the runs.
const char kEnding[] = "set ended 0\n"
                       "to finish [ set ended ended + 1 ]\n"
                       "_SetOnEnd @finish\n";

} // namespace

TEST_F(ScriptableTest, RegistersItsDescriptorsInTheFixedOrder)
{
    TEST_SCRIPTABLE* object = Start("set x 1\n");
    ASSERT_NE(object, nullptr) << output;
    const NATIVE_FUNCTION_ARRAY& natives = object->GetScript()->natives;
    ASSERT_EQ(natives.size(), 7u);
    const char* names[] = {"Scriptable", "Vector", "Dictionnary", "DictionnaryEntry", "ScriptableObject", "_Event_", "Thread"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_STREQ(natives[i]->name, names[i]) << i;
    // Only the first descriptor is bound to the object. The others carry no self, which lets
    // several lists share them.
    EXPECT_EQ(natives[0]->self, object);
    EXPECT_EQ(natives[0]->table, ScriptableNatives);
    for (size_t i = 1; i < 7; ++i)
        EXPECT_EQ(natives[i]->self, nullptr) << i;

    // A second registration binds a new "Scriptable" descriptor and shares
    // the six others.
    NATIVE_FUNCTION_ARRAY again;
    // Registers into a list outside the program, so the program's own descriptors can be compared
    // with the new ones.
    object->RegisterNatives(again);
    ASSERT_EQ(again.size(), 7u);
    EXPECT_NE(again[0], natives[0]);
    EXPECT_EQ(again[0]->self, object);
    for (size_t i = 1; i < 7; ++i)
        EXPECT_EQ(again[i], natives[i]) << i;
    EXPECT_TRUE(IsScriptableDescriptor(again[0]));
    EXPECT_FALSE(IsScriptableDescriptor(again[1]));
    // The new descriptor belongs to this local list and has to be deleted by hand. The six others
    // are shared with the program and must be left alone.
    delete again[0];

    EXPECT_EQ(object->GetScript()->owner, object);
    EXPECT_EQ(object->GetProcess(), object->GetScript()->process);
    EXPECT_EQ(object->GetSize(), 4u);
    EXPECT_TRUE(object->IsScripted());
}

TEST_F(ScriptableTest, ADescriptorBelongsToTheListItWasRegisteredIn)
{
    TEST_SCRIPTABLE* object = Start("set x 1\n");
    ASSERT_NE(object, nullptr) << output;
    NATIVE_FUNCTION_ARRAY own;
    object->RegisterNatives(own);
    ASSERT_FALSE(own.empty());
    NATIVE_FUNCTION* descriptor = own[0];
    ASSERT_TRUE(IsScriptableDescriptor(descriptor));

    // A copy of the list (what a compiler of lambdas holds) owns nothing.
    const NATIVE_FUNCTION_ARRAY copy = own;
    // The copy holds the same pointers, yet releasing through it must change nothing: what counts
    // is the list used for the registration, not its contents.
    ReleaseScriptableDescriptorsOf(copy);
    EXPECT_TRUE(IsScriptableDescriptor(descriptor));
    EXPECT_EQ(descriptor->self, object);

    // The list it was registered in releases it, and only it: the program's
    // own descriptor stays.
    ReleaseScriptableDescriptorsOf(own);
    // The descriptor has been released, so the pointer is only looked up here and no field is read
    // through it.
    EXPECT_FALSE(IsScriptableDescriptor(descriptor));
    SCRIPT* script = object->GetScript();
    ASSERT_NE(script, nullptr);
    ASSERT_FALSE(script->natives.empty());
    EXPECT_TRUE(IsScriptableDescriptor(script->natives[0]));
}

TEST_F(ScriptableTest, DescriptorsForgetTheirObjectWhenItDies)
{
    TEST_SCRIPTABLE* object = Start("set x 1\n");
    ASSERT_NE(object, nullptr) << output;
    NATIVE_FUNCTION* descriptor = object->GetScript()->natives[0];
    // Fetched before the delete, because the object can no longer be asked afterwards. The process
    // and the descriptor both outlive it.
    PROCESS_ID* process = object->GetProcess();
    delete object;
    // The cleared pointer keeps a program that is still alive from reaching the deleted object.
    EXPECT_EQ(descriptor->self, nullptr);
    EXPECT_EQ(process->program->owner, nullptr);
    Manager().Collect();  // the descriptor is still a root and marks nothing
}

TEST_F(ScriptableTest, AttachWithoutScriptGivesNull)
{
    struct NO_SCRIPT : TEST_SCRIPTABLE {
        // Overrides the load so that attaching finds no script, whatever the name.
        SCRIPT* LoadScript(const STRING&) override { return nullptr; }
    } object;
    EXPECT_EQ(object.AttachScript(), nullptr);
    EXPECT_EQ(object.GetProcess(), nullptr);
    object.UpdateFrame();  // no process: nothing runs
    EXPECT_TRUE(object.IsInInitialisation());
}

TEST_F(ScriptableTest, EndRunsTheOnEndFunctionOnce)
{
    TEST_SCRIPTABLE* object = Start(kEnding);
    ASSERT_NE(object, nullptr) << output;
    SCRIPT_VALUE finish;
    // Keeps a copy of the function, because Reset below clears m_onEnd.
    finish.Assign(object->m_onEnd);
    object->End();
    // The first call has set the ended flag, so this one must not run finish again; ended stays 1.
    object->End();
    EXPECT_EQ(GlobalInteger(object, "ended"), 1);
    EXPECT_TRUE(object->HasEnded());
    // An ended object skips its frames.
    object->UpdateFrame();
    // The flag is still set, which is how the test sees that the frame was skipped.
    EXPECT_TRUE(object->IsInInitialisation());

    // Reset releases the on-end function and clears the ended flag: set
    // again, the function runs again.
    object->Reset();
    EXPECT_FALSE(object->HasEnded());
    EXPECT_EQ(object->m_onEnd.type, TYPE_NONE);
    object->m_onEnd.Assign(finish);
    object->End();
    // The script's globals survive the Reset, so the second run counts on from 1 to 2.
    EXPECT_EQ(GlobalInteger(object, "ended"), 2);
}

TEST_F(ScriptableTest, ResetEmptiesFrameFunctionsAndKeepsTimersAndNextFunctions)
{
    TEST_SCRIPTABLE* object = Start("to a [ ]\n"
                                    "_AddOnFrameFunction @a\n"
                                    "_AddOnFrameFunction @a\n"
                                    "_SetOnFrame @a\n"
                                    "_AddNextFunction @a\n"
                                    "set t _CreateTimer 1\n");
    ASSERT_NE(object, nullptr) << output;
    object->UpdateFrame();
    // The function queued by the script is gone after the frame, so another is added by hand to
    // give Reset something to keep. It makes up the count of 1 expected below.
    object->m_nextFunctions.AddLast(object->m_onFrame);
    SCRIPT* script = object->GetScript();
    object->Reset();
    EXPECT_EQ(object->m_onFrameEntries.size(), 0u);
    EXPECT_EQ(object->m_onFrameFunctions.Count(), 0u);
    EXPECT_EQ(object->m_onFrameParameters.Count(), 0u);
    EXPECT_EQ(object->m_onFrame.type, TYPE_NONE);
    // Numbering starts again at 0, which cannot clash with older ids because the entries were
    // emptied too.
    EXPECT_EQ(object->m_nextOnFrameId, 0u);
    EXPECT_TRUE(object->IsInInitialisation());
    EXPECT_EQ(object->m_timers.size(), 1u);
    EXPECT_EQ(object->m_nextFunctions.Count(), 1u);
    // Reset cuts the link from the script back to the object, while the object keeps its process.
    EXPECT_EQ(script->owner, nullptr);
    EXPECT_EQ(object->GetProcess(), script->process);
}

TEST_F(ScriptableTest, RestartAttachesTheScriptAgain)
{
    TEST_SCRIPTABLE* object = Start(kEnding);
    ASSERT_NE(object, nullptr) << output;
    SCRIPT* first = object->GetScript();
    // A restart attaches a new script under the new name. The old one still exists afterwards,
    // without an owner, so its fields can be read below.
    SCRIPT* second = object->Restart(STRING("Again"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(Utf8(object->GetName()) == "Again");
    EXPECT_EQ(second->owner, object);
    EXPECT_EQ(object->GetProcess(), second->process);
    EXPECT_EQ(first->owner, nullptr);
}

TEST_F(ScriptableTest, ARestartOnTheSameHandleKeepsTheOldProgramUntilTheHandleGoes)
{
    TEST_SCRIPTABLE* object = Start(kEnding);
    ASSERT_NE(object, nullptr) << output;
    PROCESS_ID* process = object->GetProcess();
    const uint32_t number = process->number;
    SCRIPT* first = object->GetScript();
    // Finds the descriptor bound to the object in the first program. Whether it is still
    // registered later tells if that program is alive, without reading through a pointer that may
    // be dead.
    const NATIVE_FUNCTION* firstDescriptor = nullptr;
    for (const NATIVE_FUNCTION* descriptor : first->natives)
        if (IsScriptableDescriptor(descriptor))
            firstDescriptor = descriptor;
    ASSERT_NE(firstDescriptor, nullptr);

    // Makes the restart reuse the current process instead of taking a new one, so two programs
    // hang on one handle.
    object->keepProcess = true;
    SCRIPT* second = object->Restart(STRING("Again"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(object->GetProcess(), process);
    // The handle now leads to the second program, though it still keeps the first alive.
    EXPECT_EQ(process->program, second);
    EXPECT_EQ(second->process, process);
    EXPECT_EQ(second->owner, object);
    // The old program is still whole while its handle lives.
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_TRUE(IsScriptableDescriptor(firstDescriptor));

    object->DeleteLater();
    FlushDeletedObjects();
    // The process is looked up by the number saved earlier, because the pointer is no longer valid
    // after the flush.
    EXPECT_EQ(FindProcess(number), nullptr);
    // Deleting the handle deleted the old program too (its descriptor with it).
    EXPECT_FALSE(IsScriptableDescriptor(firstDescriptor));
}

TEST_F(ScriptableTest, DeleteLaterQueuesOnceAndTheFlushDeletes)
{
    TEST_SCRIPTABLE* object = Start(kEnding);
    ASSERT_NE(object, nullptr) << output;
    PROCESS_ID* process = object->GetProcess();
    const uint32_t number = process->number;

    object->DeleteLater();
    object->DeleteLater();
    // The second DeleteLater finds the object already queued. A second entry would make the flush
    // delete it twice.
    EXPECT_EQ(DeletionQueue().size(), 1u);
    // The process is marked as ended as soon as the object is queued, but it exists until the
    // flush, so the global below can still be read.
    EXPECT_NE(process->flags & PROCESS_ID::kEnded, 0u);
    // End ran once, before the process ended.
    EXPECT_EQ(GlobalInteger(object, "ended"), 1);

    FlushDeletedObjects();
    EXPECT_EQ(TEST_SCRIPTABLE::destroyed, 1);
    EXPECT_TRUE(DeletionQueue().empty());
    EXPECT_EQ(FindProcess(number), nullptr);
}

TEST_F(ScriptableTest, ObjectsQueuedByADestructorGoInTheSameFlush)
{
    auto* first = new CHAINED_SCRIPTABLE();
    auto* second = new CHAINED_SCRIPTABLE();
    first->next = second;
    first->DeleteLater();
    // The second object is not queued yet; that happens in the first one's destructor.
    EXPECT_EQ(DeletionQueue().size(), 1u);
    // The queue grows while it is being worked off, so the flush has to go on until it is empty
    // and not stop at the entries it started with.
    FlushDeletedObjects();
    EXPECT_EQ(TEST_SCRIPTABLE::destroyed, 2);
    EXPECT_TRUE(DeletionQueue().empty());
}

TEST_F(ScriptableTest, AnObjectDeletedWhileQueuedLeavesTheQueue)
{
    auto* object = new TEST_SCRIPTABLE();
    object->DeleteLater();
    // The destructor has to take the object out of the queue; otherwise the flush below would
    // delete it a second time.
    delete object;
    EXPECT_TRUE(DeletionQueue().empty());
    FlushDeletedObjects();
    EXPECT_EQ(TEST_SCRIPTABLE::destroyed, 1);
}

TEST_F(ScriptableTest, LoadScriptFileCompilesTheFileForThisObject)
{
    TempDir dir;
    dir.Write("Ping.logo", "set pinged 1\n");
    const std::string path = dir.File("Ping.logo");
    // Lives on the stack, so it must not be queued with DeleteLater, which would end in a delete.
    TEST_SCRIPTABLE object;
    std::string printed;
    // The callback belongs to the loaded script: the text passed to Print below arrives in printed
    // through it.
    SCRIPT* script = object.LoadScriptFile(path.c_str(), [&](const char* text) { printed += text; });
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->owner, &object);
    EXPECT_EQ(object.GetProcess(), script->process);
    EXPECT_EQ(object.GetProcess()->program, script);
    // The folder is stored without the file name, the path in full.
    EXPECT_EQ(std::string(script->sourceFolder), dir.path());
    EXPECT_EQ(std::string(script->sourcePath), path);
    EXPECT_EQ(script->natives.size(), 7u);
    // Loading does not run the script. Prepare comes first, then Run, and only after that does the
    // global pinged have its value.
    ASSERT_TRUE(script->Prepare());
    ASSERT_TRUE(script->Run(&Main()));
    EXPECT_EQ(GlobalInteger(&object, "pinged"), 1);
    object.Print("hello");
    EXPECT_EQ(printed, "hello");

    // A file that cannot be found gives null, and no callback is needed for that.
    EXPECT_EQ(object.LoadScriptFile((dir.File("Missing.logo")).c_str(), nullptr), nullptr);
}
