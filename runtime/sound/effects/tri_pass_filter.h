// TRI_PASS_FILTER ("TriPassFilter"): a state-variable filter per output
// channel blending its low-, band- and high-pass outputs: mode 1 low-pass,
// -1 high-pass, 0 band-pass, values between blend with the band-pass.
// The rule, per frame and channel: low += f band; high = x - low - q band;
// band += f high; output = (high or low) x m + band x (1 - m), with
// f = 2 sin(pi cut / 44100) and q = 1 / resonance. A block runs it in its
// block form, four frames of a channel at once from the state before them
// (tri_pass_filter.cpp), and the frames past the last group of four by
// the rule itself: the samples differ from the frame-by-frame recursion in
// floats by rounding only.
//
// What always holds: every finite setting is taken, in any order, even
// where the filter is unstable (q f >= 2 or f^2 + 2 q f >= 4, or q
// infinite at resonance 0); a block in which an output or a state (after
// each group of four frames and each frame past them) leaves the state
// bound resets the states and is silent, so the output never holds a
// value that is not a number or far above full scale.
#pragma once

#include "runtime/sound/effects/effect_class.h"

class TRI_PASS_FILTER final : public EFFECT_CLASS<TRI_PASS_FILTER> {
public:
    static constexpr const char* kClassName = "TriPassFilter";
    static constexpr const char* kRegistryName = "TRI_PASS_FILTER";
    static constexpr uint32_t kArenaSize = 80;

    TRI_PASS_FILTER();
    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();

    void Process(float* block, uint32_t frames) override;
    void ProcessMultichannel(float* block, uint32_t frames) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // The natives' settings; false (nothing changed) for a value that is
    // not finite.
    bool SetMode(float value);
    bool SetResonance(float value);
    bool SetCutFrequency(float hertz);
    static float Coefficient(float hertz);

    float low[6] = {};
    float band[6] = {};
    float mode = 1.0f;     // m
    uint8_t highPass = 1;  // the mode is negative
    float f;
    float q = 2.0f;
    float cutFrequency = 100.0f;

private:
    template <int kLayout>
    void Apply(float* block, uint32_t frames);
    bool RunChannel(float* samples, uint32_t stride, uint32_t frames, int channel);
};
