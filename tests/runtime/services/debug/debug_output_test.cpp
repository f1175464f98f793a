// The program's diagnostics: DebugPrint frames text as "DEBUG \*" text
// "*\", the engine's log as "DEBUGQZ \*" text "*\", both through the
// editor link (here stand-alone: its log file), each behind its switch.
#include <cctype>

#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

// Checks the exact bytes the program's two kinds of diagnostics leave in the log, and the natives
// that switch them on and off. The engine's start has already written the banner, so a test notes
// the length of RawOutput, prints, and compares what was added after that point. The switch tests
// go through the script natives with argument arrays, as a script's call would, and then look at
// the output or at the switch itself.
class DebugOutputTest : public GameEngineTest {};

TEST_F(DebugOutputTest, TextIsFramedAndKeepsItsOwnLineEnds)
{
    const size_t before = RawOutput().size();
    DebugPrint("plain");
    DebugPrint("ends a line\n");
    // The arguments are formatted first and the frame is put around the finished text, so the line
    // end stays inside the closing mark.
    qzLogPrint("qzcThing::Do -> %s\n", "engine text");
    DebugPrintString(STRING("\xC3\xA9t\xC3\xA9"));  // "été": UTF-8 bytes in the output
    EXPECT_EQ(RawOutput().substr(before), "DEBUG \\*plain*\\"
                                          "DEBUG \\*ends a line\n*\\"
                                          "DEBUGQZ \\*qzcThing::Do -> engine text\n*\\"
                                          "DEBUG \\*\xC3\xA9t\xC3\xA9*\\");
}

TEST_F(DebugOutputTest, TheBannerOpensTheOutput)
{
    const std::vector<std::string> output = Output();
    ASSERT_GE(output.size(), 4u);
    EXPECT_EQ(output[0], "***********************************************************");
    EXPECT_EQ(output[1], "*                       ZANT                              *");
    // The engine's build date and time: "Feb 26 2009" and "16:20:16" in
    // form. (Only the form: the engine may have been built on another day
    // than this test.)
    const std::string prefix = "*          Version ";
    // After the prefix come 11 characters of date, a space, 8 of time and a 20-character tail.
    ASSERT_EQ(output[2].size(), prefix.size() + 11 + 1 + 8 + 20);
    EXPECT_EQ(output[2].substr(0, prefix.size()), prefix);
    const std::string date = output[2].substr(prefix.size(), 11);
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The match must start at a multiple of 3, or letters straddling two names, such as "anF",
    // would pass as a month. The test against npos is needed too, because the largest size_t value
    // is itself divisible by 3.
    const bool monthKnown = months.find(date.substr(0, 3)) % 3 == 0 && months.find(date.substr(0, 3)) != std::string::npos;
    // The form is that of the compiler's __DATE__, which pads a one-digit day with a space, as in
    // "Mar  5 2009"; hence position 4 may be blank.
    EXPECT_TRUE(monthKnown && date[3] == ' ' && (date[4] == ' ' || std::isdigit(date[4])) && std::isdigit(date[5]) &&
                date[6] == ' ' && std::isdigit(date[7]) && std::isdigit(date[8]) && std::isdigit(date[9]) &&
                std::isdigit(date[10]))
        << date;
    const std::string time = output[2].substr(prefix.size() + 12, 8);
    EXPECT_EQ(output[2][prefix.size() + 11], ' ');
    EXPECT_TRUE(std::isdigit(time[0]) && std::isdigit(time[1]) && time[2] == ':' && time[5] == ':') << time;
    EXPECT_EQ(output[2].substr(prefix.size() + 20), "                   *");
    EXPECT_EQ(output[3], output[0]);
}

TEST_F(DebugOutputTest, EachSwitchSilencesOnlyItsOwnOutput)
{
    SCRIPT_VALUE arguments[4];
    arguments[0].SetBoolean(0);
    ASSERT_TRUE(Call(game_natives::ZANTMsg, arguments));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
    // Measured after the native's call, so that anything the call itself wrote is not counted.
    size_t before = RawOutput().size();
    DebugPrint("hidden");
    qzLogPrint("still shown\n");
    EXPECT_EQ(RawOutput().substr(before), "DEBUGQZ \\*still shown\n*\\");

    arguments[0].Clear();
    arguments[0].SetBoolean(1);
    // DebugPrint must be on again before the engine's log goes off, so that the second half tests
    // the opposite pairing.
    ASSERT_TRUE(Call(game_natives::ZANTMsg, arguments));
    arguments[0].Clear();
    arguments[0].SetBoolean(0);
    ASSERT_TRUE(Call(game_natives::QZMsg, arguments));
    before = RawOutput().size();
    qzLogError("hidden\n");
    DebugPrint("shown");
    EXPECT_EQ(RawOutput().substr(before), "DEBUG \\*shown*\\");
}

TEST_F(DebugOutputTest, SwitchNativesTakeOnlyBooleans)
{
    NATIVE_FN switches[] = {game_natives::QZMsg, game_natives::ZANTMsg, game_natives::ZANTDebug};
    for (NATIVE_FN native : switches) {
        SCRIPT_VALUE arguments[4];
        // Integer 0 is the telling value: a native that took it for false would turn its switch
        // off, and the three checks after the loop would see it. They need the switches to be on
        // when the test begins.
        arguments[0].SetInteger(0);
        EXPECT_FALSE(Call(native, arguments));
    }
    EXPECT_TRUE(GetQZLogSwitch());
    EXPECT_TRUE(GetDebugPrintSwitch());
    EXPECT_TRUE(GetDeveloperKeysSwitch());
    // Number arguments are as strict: the text "2" is refused, not converted, while the integer 2
    // is accepted and read back as the float 2.0.
    SCRIPT_VALUE ratio[4];
    SetText(ratio[0], "2");
    EXPECT_FALSE(Call(game_natives::SetGlobalTimeRatio, ratio));
    ratio[0].Clear();
    ratio[0].SetInteger(2);
    ASSERT_TRUE(Call(game_natives::SetGlobalTimeRatio, ratio));
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 2.0f);
}
