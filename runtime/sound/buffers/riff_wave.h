// RiffWaveParse: the header reader of RIFF WAVE sound files (16-byte PCM
// fmt chunk, 1 or 2 channels, 8 or 16 bits per sample), also used by the
// sound codecs of the program's video files.
//
// What always holds: every value is checked as it is read; a file is
// accepted only when its format is one the mixer plays (PCM, 1 or 2
// channels, 8 or 16 bits, block align = channels x bytes per sample, a rate
// from 1 to kMaxWaveRate) and every chunk it walks, the data chunk included, lies inside
// the stream. On success the stream is left at the first sample byte.
#pragma once

#include <cstdint>

class IO;

// The highest sample rate played: the fastest rate of studio recordings;
// the mixer steps through a sound at its rate over the output's, and a
// rate far above it (a damaged header's 0xFFFFFFFF) plays nothing
// audible.
constexpr uint32_t kMaxWaveRate = 192000;

struct WAVE_FORMAT {
    uint32_t dataSize = 0;  // bytes of the data chunk
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// True when the stream holds a WAV header this reader accepts. On failure,
// `refusal` (when given) names the broken rule for a stream that starts as
// a RIFF WAVE file, and is null for one that does not (another format).
bool RiffWaveParse(IO& stream, WAVE_FORMAT& format, const char** refusal = nullptr);
