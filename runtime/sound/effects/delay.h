// DELAY ("Delay"): six feedback delay lines, addressed by scripts in the
// order front left, front right, centre, back left, back right,
// low-frequency; in the 5.1 layout each line serves the output channel of
// its name, in the stereo layout only the first two run (left, right).
// Each frame: the line's ring at (read + delay) takes the input plus the
// feedback times the delayed sample, and the output is
// input x (1 - dry) + delayed x dry, so an impulse comes back every
// `delay` samples scaled by the feedback. With dry 1.0, delay 0 and no
// feedback a line passes its input through.
//
// What always holds: every line's ring is a power of two of at least 1024
// samples, longer than its delay, so no read or write leaves it; rings are
// on the heap (the arena moves the object by copying its bytes) and are
// resized only by the natives, with the mixer lock held, which the mixer
// also holds while it processes.
#pragma once

#include "runtime/sound/effects/effect_class.h"

class DELAY final : public EFFECT_CLASS<DELAY> {
public:
    static constexpr const char* kClassName = "Delay";
    static constexpr const char* kRegistryName = "DELAY";
    static constexpr uint32_t kArenaSize = 112;
    static constexpr uint32_t kLines = 6;
    static constexpr uint32_t kMinRing = 1024;
    // Longest delay: 2^20 samples (about 23.8 seconds).
    static constexpr uint32_t kMaxDelay = 1u << 20;

    DELAY();
    ~DELAY() override;

    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();

    void Process(float* block, uint32_t frames) override;
    void ProcessMultichannel(float* block, uint32_t frames) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Line i (script order): false, changing nothing, for a delay past
    // kMaxDelay or when memory is short.
    bool SetDelay(uint32_t line, uint32_t samples);
    uint32_t GetDelay(uint32_t line) const { return m_delay[line]; }
    float GetFeedback(uint32_t line) const { return m_feedback[line]; }
    void SetFeedback(uint32_t line, float feedback) { m_feedback[line] = feedback; }

    float dry = 1.0f;

private:
    // Runs line `line` over `frames` samples `stride` floats apart.
    void RunLine(uint32_t line, float* samples, uint32_t stride, uint32_t frames);

    float* m_ring[kLines] = {};
    uint32_t m_mask[kLines] = {};
    float m_feedback[kLines] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.3f};
    uint32_t m_delay[kLines] = {0, 0, 0, 22050, 44100, 2000};
    uint32_t m_read[kLines] = {};
};
