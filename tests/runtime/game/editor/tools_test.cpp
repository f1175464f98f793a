// The editor's service object: skin descriptions and animation lengths
// from engine files, events posted for the next frame, descriptions of live
// objects, method calls on live script objects, script text evaluated for a
// waiting script. Expected texts are written from the rules: positions are
// the world positions of the nodes as placed by the test.
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/editor/editor_fixture.h"

namespace {

qzcNode* NodeAt(const char* name, float x, float y, float z, qzcNode* parent)
{
    auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    node->SetName(name);
    qzsMatrix3x4 local(1.0f);
    local.o() = qzsPoint3f(x, y, z);
    node->SetXformTM(local);
    node->Link(parent);
    return node;
}

std::string IdText(NATIVE_OBJECT* object)
{
    return std::to_string(object->GetIdLow()) + "-" + std::to_string(object->GetIdHigh());
}

} // namespace

class ToolsTest : public EditorTest {
protected:
    TOOLS_I& Tools() { return *GetTools(); }
    void MakeFolder(const char* name) const { std::filesystem::create_directories(Root().File(name)); }
    // The object a global of the main script holds.
    NATIVE_OBJECT* GlobalObject(const char* name)
    {
        auto* program = dynamic_cast<COMPILED*>(Engine().GetScript());
        for (uint32_t i = 0; program && i < program->globalCount; ++i)
            if (std::string(program->globals[i].name) == name)
                return program->globals[i].value.type == TYPE_OBJECT ? program->globals[i].value.GetObject() : nullptr;
        return nullptr;
    }
    // A global of the main script.
    const SCRIPT_VALUE* GlobalValue(const char* name)
    {
        auto* program = dynamic_cast<COMPILED*>(Engine().GetScript());
        for (uint32_t i = 0; program && i < program->globalCount; ++i)
            if (std::string(program->globals[i].name) == name)
                return &program->globals[i].value;
        return nullptr;
    }
    // The number a list value's printed form shows after its "@", as the
    // editor reads it.
    static std::string PrintedNumber(const SCRIPT_VALUE& value)
    {
        std::unique_ptr<STRING> printed(value.Describe());
        const std::string text = printed ? printed->ToUtf8().get() : "";
        const size_t at = text.find('@');
        if (at == std::string::npos)
            return "";
        return text.substr(at + 1, text.find(' ', at) - at - 1);
    }
    std::string LastOutputLine()
    {
        const std::string output = editor.Output();
        return output.substr(output.rfind("OBJECT_DESC"));
    }
};

TEST_F(ToolsTest, ASkinIsDescribedFromItsTwoMarkerNodes)
{
    MakeFolder("EXTDataSkin");
    {
        qztPtr<qzcScene> skin(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        skin->SetName("skin");
        qzcNode* root = NodeAt("_root_perso", 10.0f, 20.0f, 30.0f, skin);
        NodeAt("_head_perso", 0.0f, 0.0f, 40.0f, root);
        ASSERT_EQ(qzSave(Root().File("EXTDataSkin/hero.skn").c_str(), skin, 3), qzOK);
        NodeAt("_root_perso", 0.0f, 0.0f, 0.0f, static_cast<qzcNode*>(skin.get()))->Unlink();
    }
    char* text = Tools().DescribeSkin("hero.skn");
    ASSERT_NE(text, nullptr);
    // Centre between the root (10 20 30) and the head (10 20 70); radius
    // from the centre to the root.
    EXPECT_STREQ(text, "CENTER 10.000000 20.000000 50.000000 RADIUS 20.000000\n"
                       "NODE \"_root_perso\" PARENT \"skin\"  10.000000 20.000000 30.000000\n"
                       "NODE \"_head_perso\" PARENT \"_root_perso\"  10.000000 20.000000 70.000000\n");
    Tools().FreeText(text);
}

TEST_F(ToolsTest, ASkinWithoutItsHeadNodeIsNotDescribed)
{
    MakeFolder("EXTDataSkin");
    qztPtr<qzcScene> skin(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    NodeAt("_root_perso", 1.0f, 2.0f, 3.0f, skin);
    ASSERT_EQ(qzSave(Root().File("EXTDataSkin/headless.skn").c_str(), skin, 3), qzOK);
    EXPECT_EQ(Tools().DescribeSkin("headless.skn"), nullptr);
    EXPECT_EQ(Tools().DescribeSkin("missing.skn"), nullptr);
    EXPECT_EQ(Tools().DescribeSkin("../outside.skn"), nullptr);
}

TEST_F(ToolsTest, AnAnimationsLengthIsItsFirstClocksRange)
{
    MakeFolder("EXTDataAnimation");
    qztPtr<qzcScene> animation(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(5.0f, 50.9f);
    animation->AddClock(clock);
    ASSERT_EQ(qzSave(Root().File("EXTDataAnimation/walk.ani").c_str(), animation, 3), qzOK);
    EXPECT_EQ(Tools().GetAnimationLength("walk.ani"), 45);  // 45.9 truncated
    EXPECT_EQ(Tools().GetAnimationLength("missing.ani"), -1);
}

TEST_F(ToolsTest, AnEventIsPostedForTheNextFrame)
{
    ASSERT_TRUE(RunMain("to got p [ _Print [\"got \" p] ]\n"
                        "set ev _CreateEventNamed \"hit\"\n_AttachToEvent ev processid @got\n"));
    ASSERT_TRUE(StartRenderer());
    editor.ClearOutput();
    Tools().CallScriptFunction("\"hit\" 5");
    Tools().CallScriptFunction("\"miss\" 6");  // no such event: nothing
    Tools().CallScriptFunction("(");          // does not parse: nothing
    EXPECT_EQ(editor.Output().find("got"), std::string::npos);
    Pass();
    EXPECT_NE(editor.Output().find("got 5"), std::string::npos) << editor.Output();
    EXPECT_EQ(editor.Output().find("got 6"), std::string::npos);
}

TEST_F(ToolsTest, NamedEventsInTheOtherScheduleMode)
{
    ASSERT_TRUE(RunMain("_SetScheduleMode 0\n"
                        "to got p [ _Print [\"got \" p] ]\n"
                        "set ev _CreateEventNamed \"hit\"\n_AttachToEvent ev processid @got\n"));
    ASSERT_TRUE(StartRenderer());
    Pass();  // the receiver becomes active at the next frame
    editor.ClearOutput();
    Tools().CallScriptFunction("\"hit\" 7");
    Pass();
    EXPECT_NE(editor.Output().find("got 7"), std::string::npos) << editor.Output();
}

TEST_F(ToolsTest, LiveObjectsAreDescribedByIdAndListsItemByItem)
{
    ASSERT_TRUE(RunMain("class A set x 4 end\nset a new A\nset v new Vector\nv._Add 1\nv._Add \"two\"\n"
                        "set l [1 \"two\" [3]]\n"));
    NATIVE_OBJECT* a = GlobalObject("a");
    NATIVE_OBJECT* v = GlobalObject("v");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(v, nullptr);
    editor.ClearOutput();
    Tools().DescribeObject(IdText(a).c_str());
    STRING own;
    a->Describe(own);
    EXPECT_EQ(LastOutputLine(), "OBJECT_DESC " + std::string(a->GetClassName()) + " " + IdText(a) + "  \\* " +
                                    own.ToUtf8().get() + " *\\ ");

    // "@" and a number: the list a value's printed form shows with that
    // number (after its "@"), item by item; a list inside by its own number.
    const SCRIPT_VALUE* l = GlobalValue("l");
    ASSERT_NE(l, nullptr);
    const std::string n = PrintedNumber(*l);
    ASSERT_FALSE(n.empty());
    Tools().DescribeObject(("@" + n).c_str());
    SCRIPT_VALUE one, two;
    one.SetInteger(1);
    SetText(two, "two");
    std::unique_ptr<STRING> oneText(one.Describe()), twoText(two.Describe());
    const SCRIPT_VALUE& inner = l->GetList()->At(2);
    std::unique_ptr<STRING> innerText(inner.Describe());
    EXPECT_EQ(LastOutputLine(), "OBJECT_DESC @" + n + " @" + n + "  \\* 0 " + oneText->ToUtf8().get() + " 1 " +
                                    twoText->ToUtf8().get() + " 2 " + innerText->ToUtf8().get() + "  *\\ ");
    const std::string m = PrintedNumber(inner);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m, n);
    Tools().DescribeObject(("@" + m).c_str());
    SCRIPT_VALUE three;
    three.SetInteger(3);
    std::unique_ptr<STRING> threeText(three.Describe());
    EXPECT_EQ(LastOutputLine(), "OBJECT_DESC @" + m + " @" + m + "  \\* 0 " + threeText->ToUtf8().get() + "  *\\ ");

    // Objects are not lists: the number an object prints after "@" shows
    // nothing when no list has it. Numbers that name no live list, ids of
    // no live object and addresses are ignored.
    editor.ClearOutput();
    if (!LIST::FindValueList(v->GetIdLow()))
        Tools().DescribeObject(("@" + std::to_string(v->GetIdLow())).c_str());
    Tools().DescribeObject("123456-0");
    Tools().DescribeObject("@987654");
    Tools().DescribeObject(("@" + std::to_string(reinterpret_cast<uintptr_t>(v))).c_str());
    Tools().DescribeObject("@x");
    Tools().DescribeObject("garbage");
    EXPECT_EQ(editor.Output(), "");
}

TEST_F(ToolsTest, MethodsOfLiveObjectsAreCalledWithParsedArguments)
{
    ASSERT_TRUE(RunMain("class A set x 4\n to add v : set me.x me.x + v end\n to reset : set me.x 0 end\nend\n"
                        "set a new A\n"));
    NATIVE_OBJECT* a = GlobalObject("a");
    ASSERT_NE(a, nullptr);
    const std::string id = IdText(a);
    auto x = [&] {
        SCRIPT_VALUE value;
        a = GlobalObject("a");
        a->GetField(0, &value);
        return value.IsInteger() ? value.GetInteger() : -1;
    };
    const int32_t depth = MainVMThread->sp;
    Tools().CallObjectFunction((id + " add 5").c_str());
    EXPECT_EQ(x(), 9);
    Tools().CallObjectFunction((id + " add").c_str());     // a missing argument: no call
    Tools().CallObjectFunction((id + " add (").c_str());   // one that does not parse: no call
    Tools().CallObjectFunction((id + " nothing 1").c_str());
    Tools().CallObjectFunction("99999-0 add 1");
    Tools().CallObjectFunction((id + "add 1").c_str());    // no blank after the id
    EXPECT_EQ(x(), 9);
    EXPECT_EQ(MainVMThread->sp, depth);
    Tools().CallObjectFunction((id + " reset").c_str());   // self only: no argument text
    EXPECT_EQ(x(), 0);
}

TEST_F(ToolsTest, ScriptTextAnswersAWaitingScript)
{
    Tools().RunScriptText("sum 1 2");
    EXPECT_TRUE(IsEditorAnswered());
    ASSERT_TRUE(GetEditorResult().IsInteger());
    EXPECT_EQ(GetEditorResult().GetInteger(), 3);
    ClearEditorAnswer();
    EXPECT_FALSE(IsEditorAnswered());
    Tools().RunScriptText("(");
    EXPECT_TRUE(IsEditorAnswered());  // the waiting script goes on all the same
    EXPECT_EQ(GetEditorResult().type, TYPE_NONE);
}
