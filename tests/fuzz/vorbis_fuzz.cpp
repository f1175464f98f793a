// Fuzz target: the Ogg Vorbis reader. The input as a sound file: its
// headers read through libvorbisfile over the program's file stream, its
// samples decoded on the buffer's thread (chained streams, holes, streams
// shorter than they declare) and mixed through a channel. Every input must
// end without a crash, a hang or an out-of-bounds access, and no decode may
// deliver more frames than the header declared.
//
// Seeds: fuzz_seeds encodes small Ogg Vorbis files (mono and stereo,
// several rates and qualities), one of them chained (two concatenated).
// libvorbisfile itself leaks a few bytes on some refused streams: run with
// LSAN_OPTIONS=suppressions=tests/fuzz/sound_fuzz.supp.
#include "tests/fuzz/sound_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    sound_fuzz::PlayAsSoundFile(data, size);
    return 0;
}
