// VOWEL_RECOGNIZER ("VowelRecognizer"): the lip-sync analyser of dialogue
// lines. An effect that copies its channel's mono mix into a ring of 4096
// samples without changing the sound; the dialogue moves a read position
// through the ring with game time, and `_GetPhoneme` and `_GetAmplitude`
// analyse the 512 samples there: their peak-to-peak amplitude and, unless
// that is below 0.05, the real parts of a 512-point Fourier transform in
// eleven frequency bands, which score six vowels.
//
// What always holds:
// - Capture runs on the mixing thread (the only writer of the ring and of
//   the write count while a channel plays); Advance and Analyse run on the
//   main thread without a lock: the ring's samples are atomic floats and
//   the write count is published (release) after the samples it covers, so
//   a window whose end is at or below the count read (acquire) holds
//   captured samples; each analysis copies its window once;
// - the read position never leaves the last 4096 samples written once
//   Advance has moved it, and a window is analysed only when its 512
//   samples are all captured;
// - the counters are reset only while no channel can run the recogniser
//   (ResetCounters' caller holds the channel lock, which every channel's
//   pass holds while its effects run);
// - the vowel templates never change.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/sound/effects/effect_class.h"

namespace vowels {

constexpr uint32_t kWindow = 512;
constexpr uint32_t kRing = 4096;
constexpr float kSilence = 0.05f;
constexpr uint32_t kVowels = 6;

// Phoneme numbers: 0 "U", 1 "I", 2 "O", 3 "E", 4 "A", 5 "Y", then these.
constexpr uint32_t kUnknown = 6;
constexpr uint32_t kSilent = 7;

struct TEMPLATE {
    float low;     // Hz
    float high;    // Hz
    float weight;
    uint8_t vowel;
};
constexpr uint32_t kTemplateCount = 11;
extern const TEMPLATE kTemplates[kTemplateCount];

// The name of a phoneme number ("U" ... "SILENCE"); "UNKNOWN" past 7.
const char* PhonemeName(uint32_t phoneme);

struct ANSWER {
    float amplitude;
    uint32_t phoneme;
};
// The analysis of one window of 512 samples: the amplitude, then
// "SILENCE" below 0.05, else the vowel of the highest score (the lower
// number on a tie).
ANSWER AnalyseWindow(const float* window);

} // namespace vowels

class VOWEL_RECOGNIZER final : public EFFECT_CLASS<VOWEL_RECOGNIZER> {
public:
    static constexpr const char* kClassName = "VowelRecognizer";
    static constexpr const char* kRegistryName = "VOWEL_RECOGNIZER";
    // The object base, the spectrum (512 floats), the ring (4096 floats),
    // the two counters, the 11 templates, the phoneme and the amplitude.
    static constexpr uint32_t kArenaSize = 24 + 2048 + 16384 + 8 + 176 + 8;

    static NATIVE_FUNCTION& Descriptor();
    static CLASS_REGISTRATION* Registration();
    static const NATIVE_ROW* NativeTable();

    // Both layouts: Capture; the block passes unchanged.
    void Process(float* block, uint32_t frames) override;
    void ProcessMultichannel(float* block, uint32_t frames) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Copies the first `frames` samples of the mono block into the ring.
    // Mixing thread.
    void Capture(uint32_t frames);
    // Moves the read position by the frame time (game seconds), divided by
    // the game's time ratio; nothing while the ratio is 0.
    void Advance(float seconds);
    // Analyses the window at the read position when it is all captured;
    // otherwise the phoneme and amplitude stay.
    void Analyse();
    // Write count and read position back to 0 (a line starts); call with
    // the channel lock held.
    void ResetCounters();

    uint32_t GetPhoneme() const { return m_phoneme; }
    float GetAmplitude() const { return m_amplitude; }
    uint32_t GetWriteCount() const { return m_writeCount.load(std::memory_order_acquire); }
    uint32_t GetReadPosition() const { return m_readPosition.load(std::memory_order_relaxed); }
    // The window the next analysis would read (kWindow floats), for tests
    // and benchmarks; false when it is not all captured.
    bool CopyWindow(float* out) const;

private:
    std::atomic<float> m_ring[vowels::kRing] = {};
    std::atomic<uint32_t> m_writeCount{0};
    std::atomic<uint32_t> m_readPosition{0};
    uint32_t m_phoneme = vowels::kUnknown;
    float m_amplitude = 0.0f;
};

extern CLASS_REGISTRATION VowelRecognizerRegistration;
