// Reads arbitrary bytes as saved sounds and effects: the first byte
// chooses the record (a sound holder with its sounds, each with a mix, a 3D
// mix and a fader; or one of the seven effect classes) and whether it is
// read by a new object itself or inside an object-graph reference of that
// class; the rest is the stream. Names of saved sounds are looked up in the
// sound folder of the current directory (they are refused when they would
// leave it). Whatever loads is saved again, and an effect that loaded runs
// over a loud block in both layouts: no output sample may be infinite or
// not a number. The arena runs in its stress mode; after each input every
// sound, channel and arena object is gone again.
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

const char* const kClasses[] = {"SOUND_NATIVE_OBJECT", "MIX", "MIX_3D", "FADER",
                                "DELAY", "TRI_PASS_FILTER", "QREDUCER", "REVERB"};
constexpr uint32_t kClassCount = sizeof kClasses / sizeof kClasses[0];

void Quiet(const char*) {}

void CheckFinite(NATIVE_OBJECT* object)
{
    auto* effect = dynamic_cast<EFFECT*>(object);
    if (!effect)
        return;
    std::vector<float> block(2048 * 6);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (i % 3 == 0) ? 1.0f : (i % 3 == 1 ? -1.0f : 0.5f);
        float* mono = GetMonoBlock();
        for (uint32_t k = 0; k < 2048; ++k)
            mono[k] = k % 2 ? 1.0f : -1.0f;
        SCRIPT_LOCKED locked;
        if (pass == 0)
            effect->Process(block.data(), 2048);
        else
            effect->ProcessMultichannel(block.data(), 2048);
        for (float sample : block)
            if (!std::isfinite(sample))
                __builtin_trap();
    }
}

void SaveAgain(NATIVE_OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM out;
    if (!SaveObject(object, &out, &saved))
        __builtin_trap();
}

void ReadChosen(const uint8_t* data, size_t size)
{
    bool inGraph;
    const CLASS_REGISTRATION* registration = ChosenClass(data[0], kClasses, kClassCount, inGraph);
    {
        FIRST_REFERENCE_DATA held;
        if (LoadClassRecord(registration, data + 1, size - 1, inGraph, held)) {
            CheckFinite(held.value.GetObject());
            if (!inGraph)
                SaveAgain(held.value.GetObject());
        }
    }
    // A loaded sound that was playing holds a channel until the mixer frees it.
    FreeSoundChannels();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget([] { SetSoundPrintCallback(Quiet); });
    return RunSaveInput(data, size, ReadChosen);
}
