// The script sound classes' fixture (see sound_script_fixture.h).
#include "tests/runtime/sound/sound_script_fixture.h"

#include <filesystem>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/volume_groups.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/script/script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

std::vector<std::string> g_messages;
void Capture(const char* text) { g_messages.push_back(text); }

} // namespace

// Sound comes up in order: channels and group volumes reset, then the sounds folder, the null
// device, the output and the holder. A derived fixture that wants another device releases the
// output and calls SoundInit again after this.
void SoundScriptTest::SetUp()
{
    GameEngineTest::SetUp();
    ResetChannels();
    ResetMixGroupVolumes();
    std::filesystem::create_directory(Root().File("EXTDatasSounds"));
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.acceptCooperative = false;  // no mixing thread: the test mixes
    m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
    SoundInit(nullptr, false);
    m_holder = std::make_unique<FIRST_REFERENCE_DATA>();
    m_holder->value.SetObject(SOUND_NATIVE_OBJECT::New());
    g_messages.clear();
    SetSoundPrintCallback(Capture);
    // Stress comes on last, so the set-up above runs without its forced collections.
    GetMemoryManager()->SetStress(kStress);
}

// Stress goes off first. The thread's result and the holder's root are dropped while the script
// system still stands, before the engine fixture's own TearDown.
void SoundScriptTest::TearDown()
{
    GetMemoryManager()->SetStress(false);
    SetSoundPrintCallback(nullptr);
    MainVMThread->result.Clear();
    m_holder.reset();
    ResetChannels();
    SoundRelease();
    ResetMixGroupVolumes();
    GameEngineTest::TearDown();
    ResetChannels();
}

SOUND_NATIVE_OBJECT* SoundScriptTest::Holder()
{
    return static_cast<SOUND_NATIVE_OBJECT*>(m_holder->value.GetObject());
}

void SoundScriptTest::WriteSound(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate)
{
    WAV_SPEC spec;
    spec.rate = rate;
    spec.data = Samples16(samples);
    WriteFile("EXTDatasSounds/" + name, MakeWav(spec));
}

// Pushes the arguments and hands the native a pointer to the first of them. An unknown row returns
// before anything is pushed, so the stack is unchanged.
bool SoundScriptTest::Call(NATIVE_FUNCTION& descriptor, NATIVE_OBJECT* self, const char* row,
                           const std::vector<SOUND_ARG>& args)
{
    uint32_t index;
    if (!descriptor.FindRowNamed(row, index))
        return false;
    VM_THREAD& t = *MainVMThread;
    const int32_t base = t.sp;
    for (const SOUND_ARG& argument : args) {
        SCRIPT_VALUE value;
        switch (argument.kind) {
        case SOUND_ARG::NUMBER: value.SetFloat(argument.number); break;
        // SOUND_ARG keeps integers in a float, exact up to 16777216 either way; 16777217 would
        // arrive as 16777216.
        case SOUND_ARG::INTEGER: value.SetInteger(int32_t(argument.number)); break;
        case SOUND_ARG::TEXT: {
            const STRING text(argument.text.c_str());
            value.SetStringCopy(&text);
            break;
        }
        case SOUND_ARG::BOOLEAN: value.SetBoolean(argument.number != 0.0f); break;
        case SOUND_ARG::LIST: {
            LIST list;
            for (float f : argument.numbers) {
                SCRIPT_VALUE item;
                item.SetFloat(f);
                list.AddLast(item);
            }
            value.SetListCopy(&list);
            break;
        }
        case SOUND_ARG::OBJECT: value.SetObject(argument.object); break;
        case SOUND_ARG::NIL: value.Reset(TYPE_NIL); break;
        }
        t.Push(value);
    }
    bool answered;
    {
        // The root lets a collection inside the native update self, so EndNativeCall reaches the
        // object at its new address. The caller's own pointer is not updated.
        LOCAL_ROOT root(&t, &self);
        SCRIPT_LOCKED locked;
        self->BeginNativeCall();
        answered = descriptor.table[index].function(t.values + base, &t, self);
        self->EndNativeCall();
    }
    // Counts from base, not from args, so whatever the native left pushed goes too: base 10 and sp
    // 13 pop 3.
    t.Pop(uint32_t(t.sp - base));
    return answered;
}

SCRIPT_VALUE& SoundScriptTest::Result() { return MainVMThread->result; }

bool SoundScriptTest::RunLevelScript(const std::string& source)
{
    WriteFile("Level.logo", source);
    SCRIPT* script = Engine().LoadMainScript("Level.logo");
    if (!script)
        return false;
    // Holder() is read after the load, which may allocate and move it, and the natives are
    // registered before Run so that the script finds them.
    Holder()->RegisterInstance(script->natives);  // the program owns it
    RegisterEffectClasses(script->natives);
    return script->Run(MainVMThread);
}

std::vector<std::string> SoundScriptTest::TakeMessages()
{
    // The swap leaves g_messages empty, so each message is handed out once.
    std::vector<std::string> taken;
    taken.swap(g_messages);
    return taken;
}
