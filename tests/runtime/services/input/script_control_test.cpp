// Script-driven pads: button values from script functions called each
// frame on the main script thread, the checks of the function list, and
// the lifetime of a pad nothing holds any more.
#include "runtime/services/input/script_control.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/services/input/pad_fixture.h"

namespace {

// Sixteen functions f0 .. f15; fN counts its call with _Tick N and answers
// the Nth result.
std::string Functions(const std::vector<std::string>& results)
{
    std::string source;
    for (size_t b = 0; b < 16; ++b)
        source += "to f" + std::to_string(b) + " [ _Tick " + std::to_string(b) + " return " +
                  (b < results.size() ? results[b] : "0") + " ]\n";
    return source;
}

// A statement making the list L of the first `count` functions.
std::string FunctionList(size_t count)
{
    std::string list = "set L [";
    for (size_t b = 0; b < count; ++b)
        list += " @f" + std::to_string(b);
    return list + " ]\n";
}

} // namespace

class ScriptControlTest : public PadTest {
protected:
    // The value of function fN as a script value.
    void AddFunction(LIST& list, const char* name)
    {
        SCRIPT_VALUE value;
        value.SetFunction(nullptr, program->FindFunction(name));
        list.AddLast(value);
    }
};

TEST_F(ScriptControlTest, FunctionsGiveTheButtonValuesEveryFrame)
{
    // Left "x" (no number), Right 2.0, Up -3, Down 0.999, Attack1 1,
    // Attack2 0.5, Jump 0.1, Block 0.12 (30.6: pressed).
    ASSERT_TRUE(Run(Functions({"\"x\"", "2.0", "-3", "0.999", "1", "0.5", "0.1", "0.12"}) +
                    FunctionList(16) + "set vp _VirtualPad L\n"))
        << output;
    ASSERT_EQ(PadCount(), 1u);
    for (int frame = 1; frame <= 3; ++frame) {
        SCRIPT_CONTROL::UpdateAll();
        for (int b = 0; b < 16; ++b)
            ASSERT_EQ(ticks[size_t(b)], frame) << "button " << b;
    }
    PAD* pad = Pad(0);
    EXPECT_EQ(pad->GetButtonValue(PAD_LEFT), 0);
    EXPECT_EQ(pad->GetButtonValue(PAD_RIGHT), 255);
    EXPECT_EQ(pad->GetButtonValue(PAD_UP), 0);
    EXPECT_EQ(pad->GetButtonValue(PAD_DOWN), 254);
    EXPECT_EQ(pad->GetButtonValue(PAD_ATTACK1), 255);
    EXPECT_EQ(pad->GetButtonValue(PAD_ATTACK2), 127);
    EXPECT_EQ(pad->GetButtonValue(PAD_JUMP), 25);
    EXPECT_EQ(pad->GetButtonValue(PAD_BLOCK), 30);
    // Presses from 30 on make clicks: 127 for Attack2, 25 for Jump not.
    EXPECT_TRUE(pad->ConsumeClick(PAD_ATTACK2, 0.0f));
    EXPECT_FALSE(pad->ConsumeClick(PAD_JUMP, 0.0f));
    EXPECT_STREQ(pad->GetName(), "SCRIPT_CONTROL");
    uint32_t count = 256;
    uint8_t bytes[256];
    pad->GetController()->GetRawButtons(&count, bytes);
    EXPECT_EQ(count, 0u);
}

TEST_F(ScriptControlTest, ScriptReadsTheDrivenPadLikeAnyOther)
{
    ASSERT_TRUE(Run(Functions({"0", "0", "0", "0", "0", "0", "1"}) + FunctionList(16) + "set vp _VirtualPad L\n"))
        << output;
    SCRIPT_CONTROL::UpdateAll();
    ASSERT_TRUE(Run("set p _Pad 0\n_Print p._PushValue p._Jump\n_Print p._ClickValue p._Jump 1\n_Print p._GetName\n"))
        << output;
    EXPECT_EQ(output, "1.000000\ntrue\nSCRIPT_CONTROL\n");
}

TEST_F(ScriptControlTest, ListMustHoldSixteenFunctions)
{
    ASSERT_TRUE(Run(Functions({})));
    EXPECT_FALSE(Run(Functions({}) + FunctionList(15) + "set vp _VirtualPad L\n"));
    EXPECT_EQ(debug, "list has not same number of params\n");
    EXPECT_EQ(PadCount(), 0u);
    EXPECT_EQ(SCRIPT_CONTROL::GetCount(), 0u);

    // The fifth item a number: the four before it are installed.
    ASSERT_TRUE(Run(Functions({})));
    SCRIPT_CONTROL control;
    LIST list;
    for (const char* name : {"f0", "f1", "f2", "f3"})
        AddFunction(list, name);
    SCRIPT_VALUE number;
    number.SetInteger(4);
    list.AddLast(number);
    for (int b = 5; b < 16; ++b)
        AddFunction(list, ("f" + std::to_string(b)).c_str());
    debug.clear();
    EXPECT_FALSE(control.SetFunctions(list));
    EXPECT_EQ(debug, "list param not a function");
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(control.GetFunction(b).type, TYPE_FUNCTION) << b;
    for (int b = 4; b < 16; ++b)
        EXPECT_EQ(control.GetFunction(b).type, TYPE_NONE) << b;
    EXPECT_STREQ(control.GetName(), "SCRIPT_CONTROL");
}

TEST_F(ScriptControlTest, PadNothingHoldsIsCollectedWithItsFunctions)
{
    // The script keeps no reference to the pad; the last call's result is
    // another value.
    ASSERT_TRUE(Run(Functions({}) + FunctionList(16) + "_VirtualPad L\n_Print 0\n")) << output;
    EXPECT_EQ(SCRIPT_CONTROL::GetCount(), 1u);
    SCRIPT_CONTROL::UpdateAll();
    EXPECT_EQ(ticks[0], 1);
    DropPad(0);
    Collect();
    EXPECT_EQ(SCRIPT_CONTROL::GetCount(), 0u);
    SCRIPT_CONTROL::UpdateAll();
    EXPECT_EQ(ticks[0], 1);  // its functions run no more
}

TEST_F(ScriptControlTest, HeldPadKeepsItsFunctionsAcrossCollections)
{
    ASSERT_TRUE(Run(Functions({"0", "0", "0", "0", "0", "0", "1"}) + FunctionList(16) + "set vp _VirtualPad L\n"))
        << output;
    for (int frame = 0; frame < 4; ++frame) {
        Collect();
        SCRIPT_CONTROL::UpdateAll();
    }
    EXPECT_EQ(ticks[6], 4);
    EXPECT_EQ(Pad(0)->GetButtonValue(PAD_JUMP), 255);
    auto* control = dynamic_cast<SCRIPT_CONTROL*>(Pad(0)->GetController());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPad(), Pad(0));
}
