// The decoding thread of a sound buffer: WAV data read in pieces of 32768
// file bytes (8-bit pieces widened in place to 16-bit samples), Ogg Vorbis
// decoded with libvorbisfile in requests of 32768 bytes.
//
// What always holds: the samples are allocated before the first piece and
// published before any decoded size; the decoded size grows only by whole
// pieces that were read (release), so the mixer never plays a byte that was
// not written; a file that ends early, a failed read and a stop request all
// end the decode with what was decoded; the file is read through its own
// stream, opened again here, and its header must still match the one read
// when the buffer was opened. A decode that cannot give the samples its
// header promised says why in the log ("Sound file refused: ..."), once per
// buffer; an Ogg Vorbis file with damaged pages inside plays on over them
// and says so in one line naming it ("Sound file damaged: ...").
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/files/io_file.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/buffers/vorbis_reader.h"
#include "runtime/sound/output/sound_output.h"

namespace {

// Unsigned 8-bit samples b become signed 16-bit (b - 128) x 256, in place:
// from the last byte down, so no byte is overwritten before it is read.
void Widen(uint8_t* piece, uint32_t count)
{
    for (uint32_t i = count; i-- > 0;) {
        const int16_t sample = int16_t((int32_t(piece[i]) - 128) * 256);
        std::memcpy(piece + size_t(i) * 2, &sample, 2);
    }
}

// "N of M bytes": how far a decode came.
std::string Progress(uint32_t done, uint32_t size)
{
    return std::to_string(done) + " of " + std::to_string(size) + " bytes";
}

} // namespace

void SOUND_BUFFER::Run()
{
    if (kind == kWav)
        DecodeWav();
    else
        DecodeVorbis();
}

void SOUND_BUFFER::DecodeWav()
{
    IO_FILE file(name, false);
    WAVE_FORMAT wave;
    if (!file.IsOpen()) {
        Refuse("the file is missing or cannot be read");
        EndDecoding();
        return;
    }
    if (!RiffWaveParse(file, wave) || wave.channels != channels || wave.bitsPerSample != bitsPerSample ||
        wave.sampleRate != sampleRate) {
        Refuse("its header changed after it was opened");
        EndDecoding();
        return;
    }
    const uint32_t size = std::min(wave.dataSize, dataSize);
    const bool widen = bitsPerSample == 8;
    uint8_t* out = StartSamples(widen ? size_t(size) * 2 : size);
    if (!out) {
        Refuse("no memory for its " + std::to_string(size) + " bytes of samples");
        EndDecoding();
        return;
    }
    uint32_t done = 0;
    while (done < size && stopPending.load() == 0) {
        const uint32_t piece = std::min(kPieceBytes, size - done);
        uint8_t* at = widen ? out + size_t(done) * 2 : out + done;
        const uint32_t before = file.Tell();
        if (!file.ReadBlock(at, piece)) {
            Refuse("a read failed after " + Progress(done, size));
            break;
        }
        const uint32_t got = file.Tell() - before;
        if (widen)
            Widen(at, got);
        done += got;
        decodedSize.store(done, std::memory_order_release);
        if (got < piece) {
            Refuse("the data ends after " + Progress(done, size));
            break;  // the file holds less than its header declares
        }
    }
    if (size < dataSize && stopPending.load() == 0)
        Refuse("its data shrank to " + Progress(size, dataSize) + " after it was opened");
    EndDecoding();
}

void SOUND_BUFFER::DecodeVorbis()
{
    IO_FILE file(name, false);
    if (!file.IsOpen()) {
        Refuse("the file is missing or cannot be read");
        EndDecoding();
        return;
    }
    const uint64_t damaged = CountDamagedOggBytes(file);
    if (!file.Seek(0)) {
        Refuse("the file cannot be read again from its start");
        EndDecoding();
        return;
    }
    VORBIS_READER vorbis(file);
    if (!vorbis.IsOpen() || vorbis.GetChannels() != channels) {
        Refuse("its Ogg Vorbis headers changed after it was opened");
        EndDecoding();
        return;
    }
    const uint32_t size = dataSize & ~1u;
    uint8_t* out = StartSamples(size);
    if (!out) {
        Refuse("no memory for its " + std::to_string(size) + " bytes of samples");
        EndDecoding();
        return;
    }
    uint32_t done = 0;
    bool failed = false;
    while (done < size && stopPending.load() == 0) {
        const int32_t got = vorbis.Read(out + done, std::min(kPieceBytes, size - done));
        failed = got < 0;
        if (failed)
            Refuse("damaged Ogg Vorbis data after " + Progress(done, size));
        if (got <= 0)
            break;  // the end of the stream, or a failure
        done += uint32_t(got);
        decodedSize.store(done, std::memory_order_release);
    }
    // Damaged pages inside the stream are stepped over by the decoder.
    if (!failed && stopPending.load() == 0 && (damaged > 0 || vorbis.GetGaps() > 0))
        SoundPrint(("Sound file damaged: " + std::string(name) + " (damaged Ogg pages were played over: " +
                    std::to_string(damaged) + " bytes skipped)\n")
                       .c_str());
    EndDecoding();
}

uint8_t* SOUND_BUFFER::StartSamples(size_t bytes)
{
    // Two spare bytes, so that an empty sound still has samples.
    auto* out = static_cast<uint8_t*>(std::malloc(bytes + 2));
    if (out)
        samples.store(reinterpret_cast<int16_t*>(out), std::memory_order_release);
    return out;
}

void SOUND_BUFFER::EndDecoding()
{
    // Last touch of the buffer by this thread: one atomic change, so no
    // reader sees the decode neither running nor ended.
    uint32_t current = state.load();
    while (!state.compare_exchange_weak(current, (current & ~kDecoding) | kDecoded, std::memory_order_release))
        ;
}
