// REVERB ("Reverb"): four taps read a feedback ring through a low-pass
// state-variable filter each; the taps' sum, weighted by their
// attenuations, is mixed with the input by the wet mix, and the output,
// times the decay, goes back into the ring. Every playable scene owns one
// of 300 ms, which its scripts put on the master bus or take off.
// Construction with T milliseconds: total = min(trunc(T x 441 / 10), 24576)
// frames, quarter = total / 4, tap k at quarter / 2 + k x quarter frames,
// each tap's filter at a random frequency from 100 to 199 Hz.
//
// What always holds: the ring (24576 frames x 6 floats) is on the heap,
// made with the object; tap delays stay in [0, 24576] frames; every finite
// setting is taken, in any order, even where the taps' filters or the loop
// (wet mix x decay x the sum of the attenuations at 1 or more) diverge: a
// block in which a filter state, a ring sample or the output leaves the
// state bound clears the ring and the states and is silent.
#pragma once

#include "runtime/sound/effects/effect_class.h"

class REVERB final : public EFFECT_CLASS<REVERB> {
public:
    static constexpr const char* kClassName = "Reverb";
    static constexpr const char* kRegistryName = "REVERB";
    static constexpr uint32_t kArenaSize = 256;
    static constexpr uint32_t kTaps = 4;
    static constexpr uint32_t kRingFrames = 24576;
    static constexpr uint32_t kSceneMilliseconds = 300;
    // 3.14159 / 44100 as a float: hertz to the filter's angle.
    static constexpr double kHertzToAngle = 7.123786781448871e-5;

    struct TAP {
        uint32_t delay = 0;
        float attenuation = 0.0f;
        float f = 0.0f;
        float q = 2.0f;
        float blend = 1.0f;
        float low[6] = {};
        float band[6] = {};
        float high[6] = {};
    };

    explicit REVERB(uint32_t milliseconds = kSceneMilliseconds);
    ~REVERB() override;

    // Create and New() make one of 300 ms.
    static REVERB* New(uint32_t milliseconds);
    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();

    void Process(float* block, uint32_t frames) override;
    void ProcessMultichannel(float* block, uint32_t frames) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    static uint32_t DelayFrames(float milliseconds);
    static float Coefficient(float hertz);
    // Zeroes the ring and the filters' states.
    void Clear();

    uint32_t writeIndex = 0;
    float wetMix = 0.5f;
    float decay = 0.8f;
    TAP taps[kTaps];

private:
    template <int kLayout>
    void Apply(float* block, uint32_t frames);

    float* m_ring = nullptr;
};
