// EFFECT: the base of every sound processor of the mixer. An effect is a
// script-visible object in the collected arena that processes one block of
// float frames in place (full scale 1.0), in the stereo layout (2 samples a
// frame) or the 5.1 layout (front left, front right, centre, low-frequency,
// back left, back right). Effects sit in the 8 effect slots of a channel or
// in the 8 master-bus slots of the output.
//
// What always holds:
// - Process and ProcessMultichannel run only on the mixing thread, with the
//   mixer lock held (SoundVMThread's lock, mixer_lock.h), which the
//   collector takes too, so it never moves or destroys an effect while it
//   runs; the mixer leaves the effect's flags (its native-call mark) to the
//   script threads, which may set them at the same time;
// - a channel slot or master-bus slot never holds a destroyed effect: the
//   destructor takes the effect off every channel and off the master bus;
// - while any effect exists, the sound collector root is registered with
//   the arena's memory manager: it marks the effects in channel slots (a
//   channel keeps its effects alive) and rebases every channel and
//   master-bus slot when the collector moves effects.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_object.h"

class EFFECT : public NATIVE_OBJECT {
public:
    // Frames of one block of the mixer.
    static constexpr uint32_t kBlockFrames = 2048;

    EFFECT();
    ~EFFECT() override;

    // Stereo layout: 2 floats a frame.
    virtual void Process(float* block, uint32_t frames) = 0;
    // 5.1 layout: 6 floats a frame.
    virtual void ProcessMultichannel(float* block, uint32_t frames) = 0;
};

// Registers the sound collector root with the current memory manager when
// it is not registered yet (a new arena after a stop and start of the
// script system). Called with the script lock held; effects call it when
// they are constructed.
void EnsureSoundCollectorRoot();
