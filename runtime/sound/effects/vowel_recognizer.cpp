// VOWEL_RECOGNIZER: capture, the window's movement, the analysis and the
// "VowelRecognizer" table (see vowel_recognizer.h).
//
// The transform: only the real parts of a few bins are read (bins 2k for
// every k of a template's band, 172 Hz apart), so each one is computed
// directly as the sum of x[n] cos(2 pi m n / 512) over the window, in
// double precision from a table of the 512 cosines; no full transform is
// needed.
#include "runtime/sound/effects/vowel_recognizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect_classes.h"

CLASS_REGISTRATION VowelRecognizerRegistration = MakeEffectRegistration<VOWEL_RECOGNIZER>();

namespace vowels {

const TEMPLATE kTemplates[kTemplateCount] = {
    {800.0f, 1200.0f, 1.0f, 4},  {200.0f, 400.0f, 0.8f, 0},  {700.0f, 800.0f, 0.7f, 0},
    {200.0f, 400.0f, 0.8f, 1},   {3000.0f, 3500.0f, 0.7f, 1}, {400.0f, 600.0f, 1.0f, 2},
    {1400.0f, 1600.0f, 1.0f, 2}, {400.0f, 600.0f, 1.2f, 3},  {2200.0f, 2600.0f, 1.1f, 3},
    {200.0f, 400.0f, 0.8f, 5},   {1600.0f, 1800.0f, 0.7f, 5},
};

namespace {

constexpr float kBandStep = 172.0f;  // Hz between the bins a band reads (every other bin)
constexpr uint32_t kMaxBin = kWindow / 2;
constexpr uint32_t kMaxReadBins = 12;

// A band: the bins 2k for k from trunc(low / 172) to trunc(high / 172) - 1.
uint32_t FirstK(const TEMPLATE& t) { return uint32_t(t.low / kBandStep); }
uint32_t EndK(const TEMPLATE& t) { return uint32_t(t.high / kBandStep); }

struct TABLES {
    std::vector<uint32_t> bins;  // every bin a band reads, once, ascending
    // cos(2 pi m n / 512) for each n and each bin read (zeros past them).
    double cosine[kWindow][kMaxReadBins] = {};
};

const TABLES& Tables()
{
    static const TABLES* const tables = [] {
        auto* t = new TABLES();
        for (const TEMPLATE& band : kTemplates)
            for (uint32_t k = FirstK(band); k < EndK(band); ++k)
                if (2 * k <= kMaxBin && std::find(t->bins.begin(), t->bins.end(), 2 * k) == t->bins.end())
                    t->bins.push_back(2 * k);
        std::sort(t->bins.begin(), t->bins.end());
        if (t->bins.size() > kMaxReadBins)
            t->bins.resize(kMaxReadBins);  // (the templates read 12)
        const double pi = std::acos(-1.0);
        for (uint32_t n = 0; n < kWindow; ++n)
            for (size_t b = 0; b < t->bins.size(); ++b)
                t->cosine[n][b] = std::cos(2.0 * pi * double((t->bins[b] * n) % kWindow) / double(kWindow));
        return t;
    }();
    return *tables;
}

// Re X[m] = sum over n of x[n] cos(2 pi m n / 512) for every bin read, all
// in one pass over the window (each bin's sum is a chain of its own).
void RealParts(const float* window, const TABLES& tables, double* real)
{
    double sums[kMaxReadBins] = {};
    for (uint32_t n = 0; n < kWindow; ++n) {
        const double x = double(window[n]);
        for (uint32_t b = 0; b < kMaxReadBins; ++b)
            sums[b] += x * tables.cosine[n][b];
    }
    for (size_t b = 0; b < tables.bins.size(); ++b)
        real[tables.bins[b]] = sums[b];
}

} // namespace

const char* PhonemeName(uint32_t phoneme)
{
    static const char* const kNames[] = {"U", "I", "O", "E", "A", "Y", "UNKNOWN", "SILENCE"};
    return phoneme < 8 ? kNames[phoneme] : "UNKNOWN";
}

ANSWER AnalyseWindow(const float* window)
{
    float largest = 0.0f, smallest = 0.0f;
    for (uint32_t n = 0; n < kWindow; ++n) {
        largest = std::max(largest, window[n]);
        smallest = std::min(smallest, window[n]);
    }
    ANSWER answer{largest - smallest, kSilent};
    if (!(answer.amplitude >= kSilence))
        return answer;
    const TABLES& tables = Tables();
    double real[kMaxBin + 1] = {};
    RealParts(window, tables, real);
    double scores[kVowels] = {};
    for (const TEMPLATE& band : kTemplates) {
        double value = 0.0;
        for (uint32_t k = FirstK(band); k < EndK(band); ++k)
            if (2 * k <= kMaxBin)
                value += real[2 * k];
        scores[band.vowel] += double(band.weight) * value;
    }
    answer.phoneme = 0;
    for (uint32_t vowel = 1; vowel < kVowels; ++vowel)
        if (scores[vowel] > scores[answer.phoneme])
            answer.phoneme = vowel;
    return answer;
}

} // namespace vowels

namespace {

bool GetPhoneme(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    auto* recognizer = static_cast<VOWEL_RECOGNIZER*>(self);
    recognizer->Analyse();
    const STRING name(vowels::PhonemeName(recognizer->GetPhoneme()));
    thread->result.Clear();
    thread->result.SetStringCopy(&name);
    return true;
}

bool GetAmplitude(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    auto* recognizer = static_cast<VOWEL_RECOGNIZER*>(self);
    recognizer->Analyse();
    thread->result.Clear();
    thread->result.SetFloat(recognizer->GetAmplitude());
    return true;
}

using namespace native_types;

const NATIVE_ROW kVowelRecognizerNatives[] = {
    {"_GetPhoneme", 0, {NON, NON, NON, NON}, STR, GetPhoneme, "VowelRecognizer.", ""},
    {"_GetAmplitude", 0, {NON, NON, NON, NON}, NUM, GetAmplitude, "VowelRecognizer.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_vowelRecognizerDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& VOWEL_RECOGNIZER::Descriptor()
{
    return EffectDescriptor(g_vowelRecognizerDescriptor, kVowelRecognizerNatives, kClassName, Create);
}
CLASS_REGISTRATION* VOWEL_RECOGNIZER::Registration() { return &VowelRecognizerRegistration; }
const NATIVE_ROW* VOWEL_RECOGNIZER::NativeTable() { return kVowelRecognizerNatives; }

void VOWEL_RECOGNIZER::Process(float*, uint32_t frames) { Capture(frames); }

void VOWEL_RECOGNIZER::ProcessMultichannel(float*, uint32_t frames) { Capture(frames); }

void VOWEL_RECOGNIZER::Capture(uint32_t frames)
{
    const float* mono = GetMonoBlock();
    frames = std::min(frames, kBlockFrames);
    const uint32_t count = m_writeCount.load(std::memory_order_relaxed);
    for (uint32_t k = 0; k < frames; ++k)
        m_ring[(count + k) % vowels::kRing].store(mono[k], std::memory_order_relaxed);
    m_writeCount.store(count + frames, std::memory_order_release);
}

void VOWEL_RECOGNIZER::Advance(float seconds)
{
    const float ratio = SoundTimeRatio.load(std::memory_order_relaxed);
    if (ratio == 0.0f)
        return;
    // Frames the channel consumed in real time; a time that is not a
    // positive number moves nothing.
    const float frames = std::trunc(seconds * 44100.0f / ratio);
    const uint64_t step = frames > 0.0f ? uint64_t(std::min(frames, 4294967295.0f)) : 0u;
    const uint64_t written = m_writeCount.load(std::memory_order_acquire);
    const uint64_t candidate = uint64_t(m_readPosition.load(std::memory_order_relaxed)) + step;
    if (candidate + vowels::kWindow > written)
        return;  // not enough captured yet
    const uint64_t position = written - candidate > vowels::kRing ? written - vowels::kRing : candidate;
    m_readPosition.store(uint32_t(position), std::memory_order_relaxed);
}

bool VOWEL_RECOGNIZER::CopyWindow(float* out) const
{
    const uint64_t written = m_writeCount.load(std::memory_order_acquire);
    const uint32_t position = m_readPosition.load(std::memory_order_relaxed);
    if (uint64_t(position) + vowels::kWindow > written)
        return false;
    for (uint32_t n = 0; n < vowels::kWindow; ++n)
        out[n] = m_ring[(position + n) % vowels::kRing].load(std::memory_order_relaxed);
    return true;
}

void VOWEL_RECOGNIZER::Analyse()
{
    float window[vowels::kWindow];
    if (!CopyWindow(window))
        return;  // the previous phoneme and amplitude stay
    const vowels::ANSWER answer = vowels::AnalyseWindow(window);
    m_amplitude = answer.amplitude;
    m_phoneme = answer.phoneme;
}

void VOWEL_RECOGNIZER::ResetCounters()
{
    m_writeCount.store(0, std::memory_order_release);
    m_readPosition.store(0, std::memory_order_relaxed);
}

bool VOWEL_RECOGNIZER::Save(IO& io, FIRST_REFERENCE_LIST*) { return io.WriteULong(kTagEnd); }

NATIVE_OBJECT* VOWEL_RECOGNIZER::Load(IO& io, VM_THREAD*)
{
    // Nothing of the state is saved: tags up to 'END_'.
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return this;
    }
}
