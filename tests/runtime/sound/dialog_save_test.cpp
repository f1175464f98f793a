// The dialogue's save record and its load: a paused line comes back at its
// frame, paused; an ended line comes back silent with its buffer; a line
// without a channel is saved as not playing; a record written byte by
// byte from the format loads; malformed records and names outside the
// sound folder are refused. Also the owner a re-created dialogue takes
// and the natives its script then reaches. The stress build collects and
// moves every object at every allocation.
#include <algorithm>
#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/text/string16.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "tests/runtime/game/engine/impostor_scene.h"
#include "tests/runtime/level/objects/dynamic_class_names.h"
#include "tests/runtime/sound/dialog_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

using BYTES = std::vector<uint8_t>;

// Little-endian pieces of a record, written from the format.
void Tag(BYTES& b, const char* four)  // 'DAT_' is stored "_TAD"
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(four[i]));
}
void U32(BYTES& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void F32(BYTES& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(b, v);
}
void Text(BYTES& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text) + 1); }

// A full object reference of an effect whose own record is `record`.
void Object(BYTES& b, uint32_t id, const char* registryName, const BYTES& record)
{
    Tag(b, "O_DA");
    U32(b, 0);
    U32(b, id);
    Text(b, registryName);
    b.insert(b.end(), record.begin(), record.end());
    Tag(b, "END_");
}

// The 'DAT_' part of a dialogue: its recogniser and mix (volume 0.25,
// group 2), the user data 2.5, then the line part.
BYTES DataPart(const char* recognizerClass, const BYTES& line)
{
    BYTES b;
    Tag(b, "DAT_");
    BYTES recognizer;
    Tag(recognizer, "END_");
    Object(b, 0x51, recognizerClass, recognizer);
    BYTES mix;
    Tag(mix, "DAT_");
    F32(mix, 0.0f);   // pan
    F32(mix, 1.0f);   // front/back
    F32(mix, 0.25f);  // volume
    Tag(mix, "DAT2");
    mix.push_back(2);  // "Dialog"
    Tag(mix, "END_");
    Object(b, 0x52, "MIX", mix);
    b.push_back(uint8_t(TYPE_NUMERIC));
    F32(b, 2.5f);
    b.insert(b.end(), line.begin(), line.end());
    Tag(b, "END_");
    return b;
}

BYTES Line(const char* name, bool playing, bool paused, int32_t frame)
{
    BYTES b;
    Tag(b, "YSOU");
    Text(b, name);
    b.push_back(playing ? 1 : 0);
    if (playing) {
        b.push_back(paused ? 1 : 0);
        U32(b, uint32_t(frame));
    }
    return b;
}

class DialogSaveTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        StartScript();  // a process to save
    }
    void TearDown() override
    {
        Forget();
        DialogTest::TearDown();
    }
    // The dialogues of the last load: the one that read the record and the
    // owner its process reference re-created (a record saved whole holds
    // the dialogue once more inside its process reference).
    void Forget()
    {
        if (m_loaded && m_loaded->GetScript() && m_loaded->GetScript()->owner != m_loaded)
            delete m_loaded->GetScript()->owner;
        delete m_loaded;
        m_loaded = nullptr;
    }
    BYTES SaveDialog()
    {
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        EXPECT_TRUE(Dialog()->Save(io, &saved));
        return BYTES(io.GetData(), io.GetData() + io.GetSize());
    }
    // A dialogue re-created from the bytes, as a load makes it; null when
    // the load fails.
    DIALOG* Load(const BYTES& bytes)
    {
        Forget();
        m_loaded = static_cast<DIALOG*>(DIALOG::Create());
        IO_MEM io;
        io.Append(bytes.data(), uint32_t(bytes.size()));
        ClearRemapTables();
        return m_loaded->Load(io, MainVMThread) ? m_loaded : nullptr;
    }
    static bool EndsWith(const BYTES& all, const BYTES& tail)
    {
        return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()));
    }

    DIALOG* m_loaded = nullptr;
};

TEST_F(DialogSaveTest, APausedLineComesBackAtItsFramePaused)
{
    WriteSound("long.wav", Tone(300.0, 88200));
    ASSERT_TRUE(Play("long.wav"));
    ASSERT_TRUE(Say("_SetUserData", {SOUND_ARG::Num(2.5f)}));
    GetChannel(Dialog()->GetHandle())->SetPosition(44100);
    PauseAllChannels(true);  // as the game engine does while it writes a save
    const BYTES bytes = SaveDialog();
    BYTES tail;
    Tag(tail, "YSOU");
    Text(tail, "long.wav");
    tail.push_back(1);
    tail.push_back(1);
    U32(tail, 44100);
    Tag(tail, "END_");
    EXPECT_TRUE(EndsWith(bytes, tail));
    ResetChannels();

    DIALOG* loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    SOUND_CHANNEL* channel = loaded->GetLineChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetPosition(), 44100u);
    EXPECT_TRUE(channel->IsPaused());
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_EQ(channel->GetEffect(0), loaded->GetRecognizer());
    EXPECT_EQ(channel->GetEffect(6), loaded->GetMix());
    EXPECT_EQ(loaded->GetMix()->group, 2);
    EXPECT_EQ(loaded->UserData().GetFloat(), 2.5f);
    EXPECT_STREQ(loaded->GetBuffer()->GetName(), SoundPath("long.wav").c_str());
    EXPECT_EQ(loaded->GetProcess()->GetName().ToUtf8().get(), std::string("talk.logo"));
}

TEST_F(DialogSaveTest, AnEndedLineComesBackSilentWithItsBuffer)
{
    WriteSound("short.wav", Tone(300.0, 1000));
    ASSERT_TRUE(Play("short.wav"));
    const uint32_t handle = Dialog()->GetHandle();
    MixBlock(handle);
    ASSERT_FALSE(GetChannel(handle)->IsPlaying());
    const BYTES bytes = SaveDialog();
    BYTES tail;
    Tag(tail, "YSOU");
    Text(tail, "short.wav");
    tail.push_back(0);
    Tag(tail, "END_");
    EXPECT_TRUE(EndsWith(bytes, tail));
    ResetChannels();

    DIALOG* loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetBuffer(), nullptr);
    EXPECT_STREQ(loaded->GetBuffer()->GetName(), SoundPath("short.wav").c_str());
    const SOUND_CHANNEL* channel = loaded->GetLineChannel();
    EXPECT_TRUE(!channel || !channel->IsPlaying());
}

TEST_F(DialogSaveTest, NoLineIsSavedAsSuchAndALineWithoutAChannelAsNotPlaying)
{
    BYTES none;
    Tag(none, "NSOU");
    Tag(none, "END_");
    EXPECT_TRUE(EndsWith(SaveDialog(), none));

    WriteSound("one.wav", Tone(300.0, 44100));
    SOUND_BUFFER* held = GetSoundBuffer(SoundPath("one.wav").c_str());
    HAND_FED_BUFFER other(Tone(500.0, 4410), 1, 44100);
    other.EndDecode();
    for (uint32_t i = 0; i < SOUND_CHANNEL::kChannelCount; ++i)
        ASSERT_NE(StartChannel(other.get(), true), kNoChannel);
    EXPECT_FALSE(Say("_PlaySound", {SOUND_ARG::Text("one.wav")}));
    BYTES tail;
    Tag(tail, "YSOU");
    Text(tail, "one.wav");
    tail.push_back(0);
    Tag(tail, "END_");
    EXPECT_TRUE(EndsWith(SaveDialog(), tail));
    ResetChannels();
    held->Release();
}

TEST_F(DialogSaveTest, AHandWrittenRecordLoads)
{
    WriteSound("long.wav", Tone(300.0, 88200));
    DIALOG* loaded = Load(DataPart("VOWEL_RECOGNIZER", Line("long.wav", true, false, 1000)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(loaded->GetMix()->volume, 0.25f, 0.0f);
    EXPECT_EQ(loaded->GetMix()->group, 2);
    EXPECT_EQ(loaded->UserData().GetFloat(), 2.5f);
    ASSERT_NE(loaded->GetLineChannel(), nullptr);
    EXPECT_EQ(loaded->GetLineChannel()->GetPosition(), 1000u);
    EXPECT_FALSE(loaded->GetLineChannel()->IsPaused());
    EXPECT_TRUE(loaded->GetLineChannel()->IsPlaying());

    BYTES none;
    Tag(none, "NSOU");
    loaded = Load(DataPart("VOWEL_RECOGNIZER", none));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetBuffer(), nullptr);
    EXPECT_EQ(loaded->GetHandle(), kNoChannel);
}

TEST_F(DialogSaveTest, MalformedRecordsAreRefused)
{
    WriteSound("long.wav", Tone(300.0, 88200));
    const BYTES good = DataPart("VOWEL_RECOGNIZER", Line("long.wav", true, true, 5));
    ASSERT_NE(Load(good), nullptr);
    ResetChannels();
    BYTES unknownTag;
    Tag(unknownTag, "DAT3");
    BYTES badLineTag;
    Tag(badLineTag, "XSOU");
    const BYTES cases[] = {
        unknownTag,
        DataPart("MIX", Line("long.wav", false, false, 0)),  // a mix where the recogniser stands
        DataPart("VOWEL_RECOGNIZER", badLineTag),
    };
    for (const BYTES& bytes : cases)
        EXPECT_EQ(Load(bytes), nullptr);
    // Every cut of the good record fails.
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_EQ(Load(BYTES(good.begin(), good.begin() + long(size))), nullptr) << size;
        ResetChannels();
    }
    // A name without its end inside 260 bytes.
    BYTES longName;
    Tag(longName, "YSOU");
    longName.insert(longName.end(), 300, 'a');
    longName.push_back(0);
    longName.push_back(0);
    EXPECT_EQ(Load(DataPart("VOWEL_RECOGNIZER", longName)), nullptr);
}

TEST_F(DialogSaveTest, SavedNamesOutsideTheSoundFolderAreRefused)
{
    WriteFile("up.wav", std::string("never opened"));
    for (const char* name : {"../up.wav", "/tmp/up.wav"}) {
        TakeMessages();
        DIALOG* loaded = Load(DataPart("VOWEL_RECOGNIZER", Line(name, true, false, 0)));
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(loaded->GetBuffer(), nullptr) << name;
        EXPECT_EQ(loaded->GetHandle(), kNoChannel) << name;
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{std::string("Sound name refused: ") + name +
                                                           " (a saved sound is named inside the sound folder)\n"});
    }
}

// The default owner: the scene whose save is read, else the active scene
// when it is a playable scene (made by that class's registration); another
// kind of scene (as a cinematic scene's load makes it) leaves the
// dialogue without an owner, and its script reaches no scene rows.
TEST_F(DialogSaveTest, ARecreatedDialogueTakesOnlyAPlayableSceneAsOwner)
{
    ABSTRACT_SCENE* const before = Engine().activeScene;
    auto* scene = new SCENE();
    TEST_SCENE other;
    // Another kind answering the class name "Scene" is no playable scene.
    IMPOSTOR_SCENE impostor;
    struct CASE {
        ABSTRACT_SCENE* active;
        ABSTRACT_SCENE* owner;
    } cases[] = {{nullptr, nullptr}, {&other, nullptr}, {&impostor, nullptr}, {scene, scene}};
    for (const CASE& c : cases) {
        Engine().activeScene = c.active;
        DIALOG* loaded = static_cast<DIALOG*>(DIALOG::Create());
        EXPECT_EQ(loaded->GetOwner(), c.owner);
        NATIVE_FUNCTION_ARRAY natives;
        loaded->RegisterNatives(natives);
        std::vector<std::string> names;
        for (const NATIVE_FUNCTION* descriptor : natives)
            names.push_back(descriptor->name);
        const bool reachesScene = std::find(names.begin(), names.end(), "Scene") != names.end();
        EXPECT_EQ(reachesScene, c.owner != nullptr);
        // The dynamic classes close the list of a dialogue that reaches the
        // scene's table, and only then.
        const size_t own = names.size() - (reachesScene ? kDynamicClassCount : 0);
        ASSERT_GE(own, 3u);
        for (size_t i = own; i < names.size(); ++i)
            EXPECT_EQ(names[i], kDynamicClassNames[i - own]);
        EXPECT_EQ(std::vector<std::string>(names.begin() + std::ptrdiff_t(own) - 3, names.begin() + std::ptrdiff_t(own)),
                  (std::vector<std::string>{"Dialog", "VowelRecognizer", "Mix"}));
        EXPECT_EQ(natives[own - 3]->self, loaded);
        EXPECT_EQ(natives[own - 2]->self, loaded->GetRecognizer());
        EXPECT_EQ(natives[own - 1]->self, loaded->GetMix());
        ReleaseScriptableDescriptorsOf(natives);
        delete loaded;
    }
    // While a scene's save is read, that scene, whatever is active.
    Engine().activeScene = &impostor;
    {
        LOADING_SCENE_SCOPE loading(scene);
        auto* made = static_cast<DIALOG*>(DIALOG::Create());
        EXPECT_EQ(made->GetOwner(), scene);
        delete made;
    }
    Engine().activeScene = before;
    scene->DeleteLater();
    FlushDeletedObjects();
}

} // namespace
