// Fuzz target: the WAV reader. The header reader over a memory stream must
// accept only what the mixer plays, with its data inside the input; then
// the input as a sound file: opened, decoded on the buffer's thread (8-bit
// widening, pieces) and mixed through a channel. Every input must end
// without a crash, a hang or an out-of-bounds access.
//
// Seeds: WAV files of each kind, e.g. made by sox (8 and 16 bits, mono and
// stereo), espeak-ng, and ffmpeg (with a "LIST" chunk). A refused file is
// tried as Ogg Vorbis, and libvorbisfile itself leaks a few bytes on some
// streams: run with LSAN_OPTIONS=suppressions=tests/fuzz/sound_fuzz.supp.
#include "runtime/base/files/io_mem_external.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "tests/fuzz/sound_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    {
        IO_MEM_EXTERNAL stream(data, uint32_t(size), false);
        WAVE_FORMAT format;
        const char* refusal = nullptr;
        if (RiffWaveParse(stream, format, &refusal)) {
            sound_fuzz::Check(format.channels >= 1 && format.channels <= 2);
            sound_fuzz::Check(format.bitsPerSample == 8 || format.bitsPerSample == 16);
            sound_fuzz::Check(format.blockAlign == format.channels * format.bitsPerSample / 8);
            sound_fuzz::Check(format.sampleRate > 0 && format.sampleRate <= kMaxWaveRate);
            sound_fuzz::Check(uint64_t(stream.Tell()) + format.dataSize <= size);
        }
    }
    sound_fuzz::PlayAsSoundFile(data, size);
    return 0;
}
