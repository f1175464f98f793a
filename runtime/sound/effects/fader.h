// FADER ("Fader"): a volume ramp over a sound. Each frame is scaled by the
// volume clamped to [0, 1]; while a fade runs, the volume moves by its step
// every frame and reaches the target exactly when the fade's frames run
// out, then holds it. The frames are counted as integers (a fade of
// seconds x 44100 frames, rounded up, at most 2^32 - 1) and the volume
// after n of them is the clamped start + n x step, worked out in doubles,
// so a fade of any length falls evenly and ends. When a block ends with the fade over, the volume 0
// and "stop at end" set, the fader stops the channel it runs on. A new
// fader is idle (volume 1, no fade) and changes nothing.
#pragma once

#include "runtime/sound/effects/effect_class.h"

class FADER final : public EFFECT_CLASS<FADER> {
public:
    static constexpr const char* kClassName = "Fader";
    static constexpr const char* kRegistryName = "FADER";
    static constexpr uint32_t kArenaSize = 48;

    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();

    void Process(float* block, uint32_t frames) override;
    void ProcessMultichannel(float* block, uint32_t frames) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Starts a fade to `target` over `seconds` (at once when that is 0
    // frames). False, changing nothing, for a negative or non-finite
    // duration or a non-finite target.
    bool Start(float seconds, float target);

    uint32_t framesLeft = 0;
    float volume = 1.0f;
    float step = 0.0f;
    uint8_t stopAtEnd = 1;
    float target = 1.0f;  // where the fade ends (not saved: it follows from the three above)
    // The running fade: its frames and the volume it started from (not
    // saved: a load starts the rest of the fade afresh).
    uint32_t fadeFrames = 0;
    float fadeFrom = 1.0f;

private:
    // Starts the count of `frames` (seconds x 44100 as a float, above 0)
    // from the current volume with the current step.
    void BeginCount(float frames);
    template <int kLayout>
    void Apply(float* block, uint32_t frames);
};
