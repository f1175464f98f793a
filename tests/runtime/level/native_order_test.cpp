// The order in which the game engine, a playable scene and a level register
// their native descriptors: compiled code stores a descriptor's position,
// so every owner's list is checked against the written order, classes not
// built yet standing under their name alone, the dynamic classes closing the
// list of a script's own owner; then a scene program, compiled against its
// scene, calls one row of each table it can reach, and the compiled calls
// carry those positions.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine.h"
#include "runtime/level/level.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/sound_native_object.h"
#include "runtime/base/files/io_mem.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/objects/dynamic_class_names.h"
#include "tests/support/gc_stress.h"

namespace {

// The written order, owner by owner: each list goes on where the one it
// builds on ends.
const char* const kCore[] = {"Scriptable", "Vector", "Dictionnary", "DictionnaryEntry", "ScriptableObject",
                             "_Event_", "Thread"};
const char* const kEngine[] = {"GameEngine", "PadControl", "Point3", "Point2", "Matrix3x4", "Quaternion", "Plane"};
const char* const kScene[] = {"Scene", "Reverb", "NodeModifier", "ParticleEmitter", "Delay", "Reverb",
                              "TriPassFilter", "VowelRecognizer", "Mix", "Mix3D", "Fader", "QReducer"};
const char* const kLevel[] = {"Level", "SoundNativeObject", "PathFinding", "Zone", "Path", "PlacementPoint",
                              "Timeline"};
// After all of the owner's own: only the owner the script is for appends
// them, so that a level's list goes on where its scene's own part ends.
const char* const (&kDynamic)[kDynamicClassCount] = kDynamicClassNames;

template <size_t N>
void Append(std::vector<std::string>& names, const char* const (&more)[N])
{
    names.insert(names.end(), more, more + N);
}

std::vector<std::string> Names(const NATIVE_FUNCTION_ARRAY& natives)
{
    std::vector<std::string> names;
    for (const NATIVE_FUNCTION* descriptor : natives)
        names.push_back(descriptor && descriptor->name ? descriptor->name : "(none)");
    return names;
}

size_t PositionOf(const char* const* names, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return count;
}

class NativeOrderTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        GetMemoryManager()->SetStress(kStress);
    }
    void TearDown() override
    {
        GetMemoryManager()->SetStress(false);
        LevelTest::TearDown();
    }
    // The written list of an owner as positions: the scene's list is the
    // core, the engine's and its own.
    static std::vector<std::string> SceneList()
    {
        std::vector<std::string> names;
        Append(names, kCore);
        Append(names, kEngine);
        Append(names, kScene);
        return names;
    }
    // The list of a scene's own script.
    static std::vector<std::string> SceneScriptList()
    {
        std::vector<std::string> names = SceneList();
        Append(names, kDynamic);
        return names;
    }
};

TEST_F(NativeOrderTest, EveryOwnerRegistersItsDescriptorsInTheWrittenOrder)
{
    std::vector<std::string> engine;
    Append(engine, kCore);
    Append(engine, kEngine);
    NATIVE_FUNCTION_ARRAY engineList;
    Engine().RegisterNatives(engineList);
    EXPECT_EQ(Names(engineList), engine);

    NATIVE_FUNCTION_ARRAY sceneList;
    scene->RegisterNatives(sceneList);
    EXPECT_EQ(Names(sceneList), SceneScriptList());

    LEVEL* level = MakeLevel("_Print \"level\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    std::vector<std::string> levelNames = SceneList();
    Append(levelNames, kLevel);
    Append(levelNames, kDynamic);
    NATIVE_FUNCTION_ARRAY levelList;
    level->RegisterNatives(levelList);
    ASSERT_EQ(Names(levelList), levelNames);

    // The bound tables, each bound to its own object; every class table
    // unbound.
    const size_t sceneBase = std::size(kCore) + std::size(kEngine);
    const size_t levelBase = sceneBase + std::size(kScene);
    for (size_t i = 0; i < levelList.size(); ++i) {
        const NATIVE_OBJECT* expected = nullptr;
        if (i == 0)
            expected = level;
        else if (i == std::size(kCore))
            expected = &Engine();
        else if (i == sceneBase)
            expected = scene;
        else if (i == sceneBase + 1)
            expected = scene->reverb;
        else if (i == levelBase)
            expected = level;
        else if (i == levelBase + 1)
            expected = level->soundObject;
        else if (i == levelBase + 2)
            expected = level->pathFinder;
        EXPECT_EQ(levelList[i]->self, expected) << i << " " << levelList[i]->name;
    }
    ASSERT_NE(scene->reverb, nullptr);
    EXPECT_EQ(levelList[sceneBase + 1]->table, REVERB::Descriptor().table);

    // The particle emitter's own descriptor, shared and creatable by name.
    const NATIVE_FUNCTION* emitter = sceneList[sceneBase + PositionOf(kScene, std::size(kScene), "ParticleEmitter")];
    EXPECT_EQ(emitter, &PARTICLE_EMITTER::Descriptor());
    EXPECT_EQ(emitter->table, ParticleEmitterNatives);
    EXPECT_NE(emitter->create, nullptr);
    EXPECT_EQ(emitter->self, nullptr);

    const NATIVE_FUNCTION* recognizer =
        sceneList[sceneBase + PositionOf(kScene, std::size(kScene), "VowelRecognizer")];
    EXPECT_EQ(recognizer, &VOWEL_RECOGNIZER::Descriptor());
    EXPECT_NE(recognizer->create, nullptr);
    ReleaseScriptableDescriptorsOf(engineList);
    ReleaseScriptableDescriptorsOf(sceneList);
    ReleaseScriptableDescriptorsOf(levelList);
}

// One row of each table a scene's script reaches by name, as the compiler
// writes the call: the native-call instruction, the table's position, the
// row (two bytes, low first) and the count of arguments.
struct CALLED_ROW {
    const char* table;
    const char* row;
    uint8_t arguments;
};

const CALLED_ROW kCalled[] = {
    {"Scriptable", "_GetOnFrameFunctionsCount", 0}, {"GameEngine", "_GetCursorPos", 0}, {"Point3", "_SetXYZ", 3},
    {"Point3", "_GetY", 0},             {"Scene", "_GetNbPresentPlayers", 0}, {"Reverb", "_SetReverbDry", 1},
    {"NodeModifier", "_CreateObject", 1}, {"TriPassFilter", "_SetMode", 1},   {"Mix", "_SetMixVolume", 1},
    {"Mix3D", "_SetMix3DVolume", 1},    {"Fader", "_SetFaderProperties", 2}, {"Fader", "_GetFaderProperties", 0},
    {"QReducer", "_SetMask", 1},
};

const char kSceneProgram[] =
    "_Print _GetOnFrameFunctionsCount\n"
    "set c _GetCursorPos\n"
    "set p new Point3\n"
    "p._SetXYZ 1 2 3\n"
    "_Print p._GetY\n"
    "_Print _GetNbPresentPlayers\n"
    "_SetReverbDry 0.25\n"
    "set n new NodeModifier\n"
    "n._CreateObject \"Made\"\n"
    "set t new TriPassFilter\n"
    "t._SetMode 1\n"
    "set m new Mix\n"
    "m._SetMixVolume 0.5\n"
    "set m3 new Mix3D\n"
    "m3._SetMix3DVolume 0.5\n"
    "set f new Fader\n"
    "f._SetFaderProperties 0 0.5\n"
    "_Print f._GetFaderProperties\n"
    "set q new QReducer\n"
    "q._SetMask 3\n"
    "_Print \"scene done\"\n";

TEST_F(NativeOrderTest, ACompiledSceneProgramCallsEachTableAtItsWrittenPosition)
{
    // The program as the compiler writes it for a scene ...
    const std::string source = kSceneProgram;
    std::vector<uint8_t> text(source.begin(), source.end());
    text.push_back(0);
    std::unique_ptr<SCRIPT> compiler(CreateScriptFromData(text.data(), uint32_t(source.size()), nullptr));
    ASSERT_NE(compiler, nullptr);
    compiler->owner = scene;
    scene->RegisterNatives(compiler->natives);
    IO_MEM compiled;
    ASSERT_TRUE(compiler->SaveCompiledProgram(compiled, false)) << RawOutput();
    const std::vector<std::string> written = SceneScriptList();
    ASSERT_EQ(Names(compiler->natives), written);
    const std::string bytes(reinterpret_cast<const char*>(compiled.GetData()), compiled.GetSize());
    for (const CALLED_ROW& called : kCalled) {
        SCOPED_TRACE(std::string(called.table) + "." + called.row);
        // The first table of that name in the written list.
        size_t position = 0;
        while (position < written.size() && written[position] != called.table)
            ++position;
        ASSERT_LT(position, written.size());
        uint32_t row = 0;
        ASSERT_TRUE(compiler->natives[position]->FindRowNamed(called.row, row));
        const std::string call = {char(OP_CallNative), char(position), char(row & 0xFF), char(row >> 8),
                                  char(called.arguments)};
        EXPECT_NE(bytes.find(call), std::string::npos);
    }
    // Every class the program makes, by its position.
    for (const char* made : {"Point3", "NodeModifier", "TriPassFilter", "Mix", "Mix3D", "Fader", "QReducer"}) {
        size_t position = 0;
        while (position < written.size() && written[position] != made)
            ++position;
        const std::string instruction = {char(OP_New), char(position & 0xFF), char(position >> 8)};
        EXPECT_NE(bytes.find(instruction), std::string::npos) << made;
    }
    ReleaseScriptableDescriptorsOf(compiler->natives);
    compiler.reset();

    // ... run by a scene from its compiled file: every call reaches its row.
    WriteScript("Compiled.logo", bytes);
    SCENE* compiledScene = MakeScene("Compiled", "Compiled.logo");
    ASSERT_NE(compiledScene, nullptr) << RawOutput();
    const std::vector<std::string> printed = OutputAfter("main done");
    // No on-frame function, y of (1 2 3), no character, a fade of no
    // length: no frame left and the target volume at once.
    const std::vector<std::string> expected = {"0", "2.000000", "0", "0.0000000.500000", "scene done"};
    EXPECT_EQ(printed, expected) << RawOutput();
    // The reverb row reached the compiled scene's own reverb.
    ASSERT_NE(compiledScene->reverb, nullptr);
    EXPECT_EQ(static_cast<REVERB*>(compiledScene->reverb)->wetMix, 0.25f);
}

// Names in more than one table resolve to the last registered descriptor
// bound to an object that has the row: a scene's `_PlaySound` is the game
// engine's (a file name), a level's is its sound holder's (a sound id),
// whose descriptor comes after the scene's.
TEST_F(NativeOrderTest, PlaySoundIsTheEnginesInASceneAndTheSoundHoldersInALevel)
{
    LEVEL* level = MakeLevel("_Print \"level\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    const struct {
        const char* owner;
        const char* table;
    } cases[] = {{"scene", "GameEngine"}, {"level", "SoundNativeObject"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        const std::string source = "_PlaySound \"chime.wav\" false 100\n";
        std::vector<uint8_t> text(source.begin(), source.end());
        text.push_back(0);
        std::unique_ptr<SCRIPT> compiler(CreateScriptFromData(text.data(), uint32_t(source.size()), nullptr));
        ASSERT_NE(compiler, nullptr);
        if (std::strcmp(c.owner, "scene") == 0) {
            compiler->owner = scene;
            scene->RegisterNatives(compiler->natives);
        } else {
            compiler->owner = level;
            level->RegisterNatives(compiler->natives);
        }
        IO_MEM compiled;
        ASSERT_TRUE(compiler->SaveCompiledProgram(compiled, false)) << RawOutput();
        const std::vector<std::string> names = Names(compiler->natives);
        size_t position = names.size();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == c.table)
                position = i;  // the last of that name
        ASSERT_LT(position, names.size());
        uint32_t row = 0;
        ASSERT_TRUE(compiler->natives[position]->FindRowNamed("_PlaySound", row));
        const std::string bytes(reinterpret_cast<const char*>(compiled.GetData()), compiled.GetSize());
        const std::string call = {char(OP_CallNative), char(position), char(row & 0xFF), char(row >> 8), char(3)};
        EXPECT_NE(bytes.find(call), std::string::npos);
        ReleaseScriptableDescriptorsOf(compiler->natives);
    }
}

} // namespace
