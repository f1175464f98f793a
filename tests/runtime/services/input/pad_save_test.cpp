// Saves of pads: the exact bytes, re-binding to the game engine's pad of
// the same controller, a controller absent at load time (the pad waits for
// it and gets it when it is plugged in), and script-driven pads that come
// back with their functions.
#include <SDL.h>

#include <cstring>

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/script_control.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/services/input/pad_fixture.h"
#include "tests/runtime/services/input/virtual_controller.h"

namespace {

// A save-stream tag as its bytes lie in a stream: the characters in
// reverse order.
std::string TagBytes(const char* tag)
{
    const std::string characters(tag, 4);
    return std::string(characters.rbegin(), characters.rend());
}

std::string Text(const IO_MEM& io) { return std::string(reinterpret_cast<const char*>(io.GetData()), io.GetSize()); }

// A pad saved as the object graph writes it, and read back.
std::vector<uint8_t> SaveGraph(NATIVE_OBJECT* object)
{
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    EXPECT_TRUE(SaveObject(object, &io, &saved));
    return Bytes(io);
}

} // namespace

class PadSaveTest : public PadTest {
protected:
    NATIVE_OBJECT* LoadGraph(const std::vector<uint8_t>& bytes)
    {
        IO_MEM io;
        io.Append(bytes.data(), uint32_t(bytes.size()));
        return LoadObject(&io, &Main());
    }
};

TEST_F(PadSaveTest, SaveHoldsTheControllerNameOnly)
{
    const size_t named = NewPad(new FAKE_CONTROLLER("28e045e-0-0-00"), true);
    IO_MEM io;
    EXPECT_TRUE(Pad(named)->Save(io, nullptr));
    EXPECT_EQ(Text(io), TagBytes("DAT_") + TagBytes("YCP_") + std::string("28e045e-0-0-00", 15) + TagBytes("END_"));

    const size_t bare = NewPad();
    IO_MEM none;
    EXPECT_TRUE(Pad(bare)->Save(none, nullptr));
    EXPECT_EQ(Text(none), TagBytes("DAT_") + TagBytes("NCP_") + TagBytes("END_"));
}

TEST_F(PadSaveTest, LoadRebindsToTheEnginePadOfTheSameController)
{
    const size_t saved = NewPad(new FAKE_CONTROLLER("X"), true);
    const size_t engineFirst = NewPad(new FAKE_CONTROLLER("X"), true);
    NewPad(new FAKE_CONTROLLER("Y"), true);
    const size_t engineLast = NewPad(new FAKE_CONTROLLER("X"), true);
    SetEnginePadsFrom(engineFirst);
    const std::vector<uint8_t> bytes = SaveGraph(Pad(saved));
    NATIVE_OBJECT* loaded = LoadGraph(bytes);
    EXPECT_EQ(loaded, Pad(engineLast));  // the last match wins
    EXPECT_EQ(Pad(engineFirst)->GetController()->GetName(), std::string("X"));
}

TEST_F(PadSaveTest, LaterReferencesOfTheSameSaveMeanTheEnginePad)
{
    // A list holding the pad twice: the second is a short reference.
    const size_t saved = NewPad(new FAKE_CONTROLLER("K"), true);
    const size_t engine = NewPad(new FAKE_CONTROLLER("K"), true);
    SetEnginePadsFrom(engine);
    IO_MEM io;
    {
        SCRIPT_LOCKED locked;
        LIST items;
        SCRIPT_VALUE item;
        item.SetObject(Pad(saved));
        items.AddLast(item);
        items.AddLast(item);
        FIRST_REFERENCE_DATA list;
        list.value.SetListCopy(&items);
        FIRST_REFERENCE_LIST written;
        ASSERT_TRUE(list.value.Save(io, &written));
    }
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(loaded.value.Load(io, &Main()));
    ASSERT_EQ(loaded.value.type, TYPE_LIST);
    ASSERT_EQ(loaded.value.GetList()->Count(), 2u);
    EXPECT_EQ(loaded.value.GetList()->At(0).GetObject(), Pad(engine));
    EXPECT_EQ(loaded.value.GetList()->At(1).GetObject(), Pad(engine));
}

TEST_F(PadSaveTest, AbsentControllerLoadsAsAPadWaitingForIt)
{
    const size_t saved = NewPad(new FAKE_CONTROLLER("abcd-0-0-00"), true);
    const std::vector<uint8_t> bytes = SaveGraph(Pad(saved));
    NATIVE_OBJECT* loaded = LoadGraph(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_STREQ(loaded->GetClassName(), "PadControl");
    auto* pad = static_cast<PAD*>(loaded);
    EXPECT_STREQ(pad->GetName(), "abcd-0-0-00");
    EXPECT_FALSE(pad->OwnsController());
    EXPECT_FALSE(CONTROL_MANAGER::Get().HasFreePad());
    const size_t held = HoldObject(pad);
    Pad(held)->Update();
    EXPECT_EQ(Pad(held)->GetValue(PAD_JUMP), 0.0f);
    // Saved again, it names the same controller.
    IO_MEM again;
    EXPECT_TRUE(Pad(held)->Save(again, nullptr));
    EXPECT_NE(Text(again).find("abcd-0-0-00"), std::string::npos);
}

TEST_F(PadSaveTest, WaitingPadGetsTheControllerWhenItIsPluggedIn)
{
    // The manager starts the controllers (and the fixture releases it
    // after the pads are gone).
    ASSERT_TRUE(CONTROL_MANAGER::Get().Init(nullptr));
    const std::string name = VIRTUAL_CONTROLLER::NameOf(0x1234, 0x0042);
    const size_t saved = NewPad(new FAKE_CONTROLLER(name.c_str()), true);
    const size_t held = HoldObject(LoadGraph(SaveGraph(Pad(saved))));
    ASSERT_STREQ(Pad(held)->GetName(), name.c_str());
    {
        VIRTUAL_CONTROLLER device(0x1234, 0x0042);
        device.Button(1, true);  // Jump by the default map
        CONTROL_MANAGER::Get().Poll();
        Pad(held)->Update();
        EXPECT_EQ(Pad(held)->GetValue(PAD_JUMP), 1.0f);
        EXPECT_TRUE(Pad(held)->ConsumeClick(PAD_JUMP, 1.0f));
    }
    CONTROL_MANAGER::Get().Poll();  // unplugged again
}

TEST_F(PadSaveTest, BrokenSavesFailToLoad)
{
    const size_t saved = NewPad(new FAKE_CONTROLLER("Q"), true);
    IO_MEM io;
    ASSERT_TRUE(Pad(saved)->Save(io, nullptr));
    const std::string good = Text(io);
    struct CASE {
        const char* name;
        std::string bytes;
    };
    const CASE cases[] = {
        {"empty", ""},
        {"no end", TagBytes("DAT_") + TagBytes("NCP_")},
        {"other first tag", TagBytes("XYZ_") + TagBytes("NCP_") + TagBytes("END_")},
        {"cut name", TagBytes("DAT_") + TagBytes("YCP_") + "Q"},
        {"name without end", TagBytes("DAT_") + TagBytes("YCP_") + std::string(300, 'n') + TagBytes("END_")},
        {"cut after name", good.substr(0, good.size() - 2)},
    };
    for (const CASE& c : cases) {
        IO_MEM in;
        in.Append(c.bytes.data(), uint32_t(c.bytes.size()));
        const size_t target = NewPad();
        EXPECT_EQ(Pad(target)->Load(in, &Main()), nullptr) << c.name;
    }
    // Anything but a controller tag after 'DAT_' adds nothing.
    const std::string other = TagBytes("DAT_") + TagBytes("ABC_") + TagBytes("END_");
    IO_MEM in;
    in.Append(other.data(), uint32_t(other.size()));
    const size_t target = NewPad();
    EXPECT_EQ(Pad(target)->Load(in, &Main()), Pad(target));
    EXPECT_STREQ(Pad(target)->GetName(), "UNKNOWN");
}

// Function values saved by name with a stand-in process, looked up again
// in the test's program.
class ScriptPadSaveTest : public PadSaveTest {
protected:
    void SetUp() override
    {
        PadSaveTest::SetUp();
        s_program = nullptr;
        m_links = GetProgramValueLinks();
        m_links.saveProcessID = [](IO& io, PROCESS_ID*, FIRST_REFERENCE_LIST*) { return io.WriteULong(7); };
        m_links.loadProcessID = [](IO& io, VM_THREAD*) {
            uint32_t stored;
            return io.ReadULong(stored) && stored == 7 ? reinterpret_cast<PROCESS_ID*>(&s_standIn) : nullptr;
        };
        m_links.functionOwner = [](const FUNCTION*) { return reinterpret_cast<PROCESS_ID*>(&s_standIn); };
        m_links.findFunction = [](PROCESS_ID*, const char* name) { return s_program ? s_program->FindFunction(name) : nullptr; };
        SCRIPT_VALUE::SetLinks(&m_links);
    }

    static SCRIPT* s_program;
    static char s_standIn;
    SCRIPT_VALUE_LINKS m_links;
};

SCRIPT* ScriptPadSaveTest::s_program = nullptr;
char ScriptPadSaveTest::s_standIn = 0;

TEST_F(ScriptPadSaveTest, ScriptDrivenPadComesBackWithItsFunctions)
{
    std::string source;
    for (int b = 0; b < 16; ++b)
        source += "to f" + std::to_string(b) + " [ _Tick " + std::to_string(b) + " return " + (b == 4 ? "1" : "0") + " ]\n";
    source += "set L [";
    for (int b = 0; b < 16; ++b)
        source += " @f" + std::to_string(b);
    source += " ]\nset vp _VirtualPad L\n";
    ASSERT_TRUE(Run(source)) << output;
    s_program = program.get();
    ASSERT_EQ(PadCount(), 1u);

    const std::vector<uint8_t> bytes = SaveGraph(Pad(0));
    // 'DAT_' 'YCP_' "SCRIPT_CONTROL", then the record: 'DAT_', the pad as a
    // short reference to itself, the 16 functions, 'END_'.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(TagBytes("YCP_") + std::string("SCRIPT_CONTROL", 15) + TagBytes("DAT_") + TagBytes("O_ID")),
              std::string::npos);

    const size_t loaded = HoldObject(LoadGraph(bytes));
    ASSERT_NE(Pad(loaded), nullptr);
    ASSERT_NE(Pad(loaded), Pad(0));
    auto* original = dynamic_cast<SCRIPT_CONTROL*>(Pad(0)->GetController());
    auto* copy = dynamic_cast<SCRIPT_CONTROL*>(Pad(loaded)->GetController());
    ASSERT_TRUE(original && copy);
    EXPECT_TRUE(Pad(loaded)->OwnsController());
    EXPECT_EQ(copy->GetPad(), Pad(loaded));
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(copy->GetFunction(b).GetFunction(), original->GetFunction(b).GetFunction()) << b;
    EXPECT_EQ(SCRIPT_CONTROL::GetCount(), 2u);

    // Both pads run their functions (the script's global still holds the
    // first), also after a collection has moved them.
    Collect();
    SCRIPT_CONTROL::UpdateAll();
    EXPECT_EQ(ticks[4], 2);
    EXPECT_EQ(Pad(loaded)->GetButtonValue(PAD_ATTACK1), 255);
}
