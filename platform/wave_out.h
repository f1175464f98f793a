// The wave output of video textures: a second SDL2 audio stream, outside
// the game's sound mixer, that plays a caller's ring of 16-bit sample
// frames over and over and counts the frames it has played.
//
// The count is the video's clock: a video with sound advances by the frames
// played since the previous frame. Without an audio device (no driver, or
// one that refuses a second stream) the output is silent and the count runs
// on the monotonic clock at the same rate, so the video plays on time.
//
// What always holds:
// - the ring belongs to the caller and outlives the output; the device
//   reads it only while the caller does not hold it (HoldRing), so a writer
//   holding it never races the device on a byte;
// - Start, Pause, Reset, Position and HoldRing are called from one thread
//   (the one drawing the video); the count is read there while the audio
//   thread advances it;
// - the count only advances while the output is started, and then keeps
//   to the sound: the frames the device took last count as they come due
//   on the clock, not a period ahead (Pause counts them all); Reset stops
//   it and sets it to 0; Start after Pause resumes where it stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class WaveOut {
public:
    virtual ~WaveOut() = default;

    // Plays the ring from where the count stands (again after a Pause).
    virtual void Start() = 0;
    // Stops playing and counting; the count is kept.
    virtual void Pause() = 0;
    // Stops playing; the count and the read position go back to 0.
    virtual void Reset() = 0;
    // Frames played since the output was opened or reset (wrapping).
    virtual uint32_t Position() = 0;
    // Whether a real audio device plays the ring (false: silent, on the clock).
    virtual bool Audible() const = 0;
    // Keeps the device off the ring while the holder writes into it.
    virtual std::unique_lock<std::mutex> HoldRing() = 0;
};

// An output of `channels` interleaved 16-bit samples at `rate` frames per
// second over the ring of `frames` frames, paused, count 0; null for a
// channel count outside 1..8, a rate or a frame count of 0, or no ring.
// The environment's SDL_AUDIODRIVER picks the driver as for the game's sound.
std::unique_ptr<WaveOut> OpenWaveOut(uint32_t channels, uint32_t rate, const int16_t* ring, uint32_t frames);

} // namespace platform
