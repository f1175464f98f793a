// An effect for tests: multiplies every sample by its gain and adds its
// offset, and notes each run (its id, the current channel, whether another
// thread found the mixer lock taken) in a log kept outside the arena while
// `recording` is set.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <thread>
#include <vector>

#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect.h"

class TEST_EFFECT final : public EFFECT {
public:
    static constexpr uint32_t kArenaSize = 64;
    struct RUN {
        int id;
        SOUND_CHANNEL* channel;
        bool mixerLocked;
    };
    static inline std::vector<RUN> runs;
    static inline int destroyed = 0;
    static inline bool recording = true;

    float gain = 1.0f;
    float offset = 0.0f;
    int id = 0;

    ~TEST_EFFECT() override { ++destroyed; }
    void Process(float* block, uint32_t frames) override { Apply(block, frames * 2); }
    void ProcessMultichannel(float* block, uint32_t frames) override { Apply(block, frames * 6); }
    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return "TestEffect"; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }

private:
    static bool IsMixerLockTaken()
    {
        bool taken = false;
        std::thread probe([&] {
            taken = !GetMixerLock().TryEnter();
            if (!taken)
                GetMixerLock().Leave();
        });
        probe.join();
        return taken;
    }
    void Apply(float* block, uint32_t count)
    {
        if (recording)
            runs.push_back({id, GetCurrentChannel(), IsMixerLockTaken()});
        for (uint32_t i = 0; i < count; ++i)
            block[i] = block[i] * gain + offset;
    }
};

// A new effect in the arena; the test stops here when the arena is full.
inline TEST_EFFECT* NewEffect(int id, float gain = 1.0f, float offset = 0.0f)
{
    TEST_EFFECT* effect = NewInArena<TEST_EFFECT>();
    if (!effect) {
        std::fputs("the arena holds no more effects\n", stderr);
        std::abort();
    }
    effect->id = id;
    effect->gain = gain;
    effect->offset = offset;
    return effect;
}

