// The fixture of the script sound classes: the game engine's fixture (a
// fresh data root as the current folder, the script system, the test
// renderer), WAV files in the data root's sound folder, an output on the
// null device whose blocks the test mixes itself, a sound holder kept as a
// collector root, natives called as the machine calls them, and level
// scripts that see the holder's table bound to it and the effect classes.
//
// What always holds: a test reads the holder again (Holder()) after
// anything that may allocate, since a collection moves it; the stress
// build collects and moves every object at every allocation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_object.h"
#include "runtime/sound/script/sound.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/runtime/sound/null_audio_device.h"

// One argument of a native call.
struct SOUND_ARG {
    enum KIND { NUMBER, INTEGER, TEXT, BOOLEAN, LIST, OBJECT, NIL } kind;
    float number = 0.0f;
    std::string text;
    std::vector<float> numbers;  // LIST: a list of these numbers
    NATIVE_OBJECT* object = nullptr;

    explicit SOUND_ARG(KIND k) : kind(k) {}
    static SOUND_ARG Int(int32_t v) { SOUND_ARG a{INTEGER}; a.number = float(v); return a; }
    static SOUND_ARG Num(float v) { SOUND_ARG a{NUMBER}; a.number = v; return a; }
    static SOUND_ARG Text(const std::string& t) { SOUND_ARG a{TEXT}; a.text = t; return a; }
    static SOUND_ARG Bool(bool b) { SOUND_ARG a{BOOLEAN}; a.number = b ? 1.0f : 0.0f; return a; }
    static SOUND_ARG List(float x, float y, float z) { return Numbers({x, y, z}); }
    static SOUND_ARG Numbers(std::vector<float> values) { SOUND_ARG a{LIST}; a.numbers = std::move(values); return a; }
    static SOUND_ARG Object(NATIVE_OBJECT* o) { SOUND_ARG a{OBJECT}; a.object = o; return a; }
    static SOUND_ARG Nil() { return SOUND_ARG{NIL}; }
};

class SoundScriptTest : public GameEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    SOUND_NATIVE_OBJECT* Holder();
    // A mono 16-bit WAV of the samples in the sound folder.
    void WriteSound(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate = 44100);
    // Calls the row of the descriptor's table on the object; false when
    // the row is missing or the native fails.
    bool Call(NATIVE_FUNCTION& descriptor, NATIVE_OBJECT* self, const char* row, const std::vector<SOUND_ARG>& args);
    bool CallHolder(const char* row, const std::vector<SOUND_ARG>& args)
    {
        return Call(SOUND_NATIVE_OBJECT::Descriptor(), Holder(), row, args);
    }
    SCRIPT_VALUE& Result();
    // Runs a main script whose program sees the holder's table bound to
    // the holder and the effect classes.
    bool RunLevelScript(const std::string& source);
    // The sound messages printed since the last call.
    std::vector<std::string> TakeMessages();

    std::unique_ptr<FIRST_REFERENCE_DATA> m_holder;
    std::unique_ptr<NULL_DEVICE_OPENER> m_opener;
};
