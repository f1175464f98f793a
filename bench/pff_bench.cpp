// The PFF video decoders against outside references doing comparable work,
// in the same run:
// - "VIDEO_DDS" frames of 640 x 480 (a key frame, then delta frames of a
//   moving picture) against zlib inflating the same frames' DXT1 bytes
//   (each frame deflated on its own at level 6);
// - "VIDEO_ODL" frames of 800 x 600 in frames per second (30 needed);
// - a "SOUND_VORBIS" track's blocks against libvorbisfile decoding the same
//   Ogg pages as one file.
// Files are written by the encoder into a temporary folder at start.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/sound/pff/pff_codec.h"
#include "runtime/sound/pff/pff_sound_vorbis.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first call empties whatever an earlier run left and makes the two frame folders; later calls
// only return the path. The encoder is given those folders whole, so a stale frame there could end
// up in the measured stream.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "zant-pff-bench").string();
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f + "/dds");
        std::filesystem::create_directories(f + "/tga");
        return f;
    }();
    return folder;
}

// An empty result stands for a file that cannot be opened as well as for a short read, so callers
// see one failure value.
Bytes ReadWhole(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// A moving picture: blue, green, red, alpha rows from the top.
Bytes Picture(int width, int height, int frame)
{
    Bytes pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // The pattern shifts by three pixels across and one down per frame: pixel (0, 0) of
            // frame 2 equals pixel (6, 2) of frame 0. Successive frames thus differ everywhere,
            // but by plain motion.
            const int u = x + 3 * frame, v = y + frame;
            // The sine terms stay within 28 to 228, so the conversion to a byte cannot wrap.
            p[0] = uint8_t(128 + 100 * std::sin(u * 0.03));
            p[1] = uint8_t(128 + 100 * std::sin(v * 0.05 + u * 0.01));
            p[2] = uint8_t((u ^ v) & 0xFF);
            p[3] = 255;
        }
    return pixels;
}

// The sound and video blocks of a PFF file, walked here.
struct BLOCKS {
    std::vector<Bytes> video, sound;
};
BLOCKS Walk(const Bytes& file)
{
    BLOCKS blocks;
    size_t at = 0;
    // Reads the zero-terminated string at the cursor and moves past its terminator, so each call
    // consumes one string, also when it is called inside a loop condition.
    auto text = [&] {
        const std::string t(reinterpret_cast<const char*>(file.data() + at));
        at += t.size() + 1;
        return t;
    };
    // The condition does the work: header strings are consumed up to and including "ENDHEADER",
    // which leaves the cursor on the first "FRAME".
    while (at < file.size() && text() != "ENDHEADER") {
    }
    while (at < file.size() && text() == "FRAME") {
        // Twelve bytes stand between the "FRAME" string and the first block's kind; nothing here
        // needs them.
        at += 12;
        for (std::string kind = text(); kind != "ENDFRAME"; kind = text()) {
            uint32_t size;
            // The size follows a string of varying length and may be unaligned, hence the copy
            // instead of a cast pointer.
            std::memcpy(&size, file.data() + at, 4);
            at += 4;
            if (kind == "VIDEO")
                blocks.video.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
            else
                blocks.sound.emplace_back(file.begin() + long(at + 1), file.begin() + long(at + size));
            // A sound block's size counts its leading byte, which is not part of the stored block:
            // size 5 yields 4 bytes. The cursor still advances by the full size, or the next kind
            // would be read from inside the data.
            at += size;
        }
    }
    return blocks;
}

// Encodes either a folder of frames or one sound track and returns the finished file's bytes. A
// null video gives a file with sound only, and a null soundCodec sets the track count to 0, so the
// arrays' single entries go unused. The output is named after the codec, which keeps the three
// files apart.
Bytes EncodePff(const char* video, const char* frames, const char* soundCodec, const std::string& wav)
{
    const std::string out = Folder() + "/" + (video ? video : soundCodec) + ".pff";
    PFF_CODEC writer;
    writer.Open(out.c_str(), true);
    const char* codecs[] = {soundCodec};
    const char* languages[] = {"EN"};
    const char* files[] = {wav.c_str()};
    writer.Encode(video ? video : "", frames ? frames : "", soundCodec ? 1 : 0, codecs, languages, files, 0,
                  nullptr, nullptr, 0.04f);
    return ReadWhole(out);
}

struct DDS_SET {
    BLOCKS blocks;
    std::vector<Bytes> deflated;  // each frame's DXT1 bytes but the first, deflated
    uint32_t frameBytes = 0;
};
const DDS_SET& DdsSet()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the static set is encoded once and shared by both benchmarks that use it.
    static const DDS_SET set = [] {
        DDS_SET s;
        for (int f = 0; f < 12; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "/dds/f%03d.dds", f);
            const std::string path = Folder() + name;
            {
                // The inner scope ends the writer's life before the file is read back below.
                IO_FILE out(path.c_str(), true);
                const Bytes pixels = Picture(640, 480, f);
                DXT1_ENCODER().WriteDds(&out, pixels.data(), 640, 480);
            }
            const Bytes dds = ReadWhole(path);
            // A DDS file starts with a 4-byte magic and a 124-byte header; the DXT1 blocks follow
            // at offset 128. All frames have the same dimensions, so the last value kept serves
            // for each of them.
            s.frameBytes = uint32_t(dds.size() - 128);
            // On entry length is the buffer's capacity, here zlib's worst case; compress2 replaces
            // it with the bytes written, to which the buffer is then cut.
            uLongf length = compressBound(uLong(s.frameBytes));
            Bytes deflated(length);
            compress2(deflated.data(), &length, dds.data() + 128, uLong(s.frameBytes), 6);
            deflated.resize(length);
            // Frame 0 is left out because DecodeSteadily decodes the first block before timing;
            // zlib then has the remaining 11 frames.
            if (f > 0)
                s.deflated.push_back(deflated);
        }
        s.blocks = Walk(EncodePff("VIDEO_DDS", (Folder() + "/dds").c_str(), nullptr, ""));
        return s;
    }();
    return set;
}

// Steady decoding: the stream header and the 30 frame buffers are made
// once, by the first block; each pass decodes the next blocks (key frame
// 10 and the delta frames).
template <class CODEC>
void DecodeSteadily(benchmark::State& state, const std::vector<Bytes>& blocks)
{
    CODEC codec;
    auto decode = [&](const Bytes& block) {
        IO_MEM_EXTERNAL in(static_cast<const void*>(block.data()), uint32_t(block.size()), false);
        if (!codec.Decode(in, uint32_t(block.size())))
            state.SkipWithError("decode failed");
        codec.NextFrame(0.0);
    };
    // Needs at least one block. A failure here marks the run as an error before the loop, which
    // then makes no pass.
    decode(blocks.front());
    for (auto _ : state) {
        for (size_t b = 1; b < blocks.size(); ++b)
            decode(blocks[b]);
        benchmark::DoNotOptimize(codec.ShowFrame());
    }
    // One less than the block count, as the first block was decoded outside the timing.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size() - 1));
}

void BM_PffDdsDecode640x480(benchmark::State& state)
{
    const DDS_SET& set = DdsSet();
    DecodeSteadily<PFF_VIDEO_DDS>(state, set.blocks.video);
    // Counts the DXT1 bytes the frames stand for, not the size of the encoded blocks, so the rate
    // compares directly with the zlib benchmark's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.blocks.video.size() - 1) * set.frameBytes);
}
BENCHMARK(BM_PffDdsDecode640x480)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate640x480(benchmark::State& state)
{
    const DDS_SET& set = DdsSet();
    Bytes out(set.frameBytes);
    for (auto _ : state) {
        for (const Bytes& frame : set.deflated) {
            // Reset for every frame: uncompress reads it as the room available and overwrites it
            // with the bytes produced.
            uLongf length = uLongf(out.size());
            if (uncompress(out.data(), &length, frame.data(), uLong(frame.size())) != Z_OK)
                state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.deflated.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.deflated.size()) * set.frameBytes);
}
BENCHMARK(BM_ZlibInflate640x480)->Unit(benchmark::kMillisecond);

const BLOCKS& WaveletBlocks()
{
    static const BLOCKS blocks = [] {
        for (int f = 0; f < 7; ++f) {
            const Bytes pixels = Picture(800, 600, f);
            // The zeros already say what the header needs for no identifier, no colour map and an
            // origin of 0; only the fields that differ are set below.
            Bytes tga(18 + 800 * 600 * 3, 0);
            tga[2] = 2;
            // Width and height are little-endian 16-bit values: 800 is stored as 0x20, 0x03 and
            // 600 as 0x58, 0x02.
            tga[12] = 800 & 0xFF, tga[13] = 800 >> 8, tga[14] = 600 & 0xFF, tga[15] = 600 >> 8;
            // 24 bits per pixel; bit 0x20 puts the first row at the top, matching the row order of
            // Picture.
            tga[16] = 24, tga[17] = 0x20;
            // Both layouts hold blue, green, red in that order, so three of every four bytes are
            // copied and alpha is dropped.
            for (size_t i = 0; i < size_t(800) * 600; ++i)
                std::memcpy(&tga[18 + i * 3], &pixels[i * 4], 3);
            char name[64];
            std::snprintf(name, sizeof name, "/tga/f%03d.tga", f);
            FILE* out = std::fopen((Folder() + name).c_str(), "wb");
            std::fwrite(tga.data(), 1, tga.size(), out);
            std::fclose(out);
        }
        return Walk(EncodePff("VIDEO_ODL", (Folder() + "/tga").c_str(), nullptr, ""));
    }();
    return blocks;
}

// Frames per second: the items' rate; 30 are needed.
void BM_PffWaveletDecode800x600(benchmark::State& state)
{
    DecodeSteadily<PFF_VIDEO_ONDELETTE>(state, WaveletBlocks().video);
}
BENCHMARK(BM_PffWaveletDecode800x600)->Unit(benchmark::kMillisecond);

struct VORBIS_SET {
    BLOCKS blocks;
    Bytes ogg;  // the track's pages as one file
};
const VORBIS_SET& VorbisSet()
{
    static const VORBIS_SET set = [] {
        const std::string wav = Folder() + "/noise.wav";
        const uint32_t frames = 44100 * 8;
        // The fixed seed gives the same noise, and so the same input to the encoder, in every run.
        std::mt19937 random(3);
        {
            IO_FILE out(wav.c_str(), true);
            out.WriteBlock("RIFF", 4);
            // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus 4
            // bytes per stereo frame.
            out.WriteUInt(36 + frames * 4);
            out.WriteBlock("WAVEfmt ", 8);
            out.WriteUInt(16);
            out.WriteUShort(1);
            out.WriteUShort(2);
            out.WriteUInt(44100);
            out.WriteUInt(44100 * 4);
            out.WriteUShort(4);
            out.WriteUShort(16);
            out.WriteBlock("data", 4);
            out.WriteUInt(frames * 4);
            for (uint32_t i = 0; i < frames; ++i) {
                const auto tone = int16_t(8000 * std::sin(i * 0.05));
                // The noise runs from -2000 to 1999 on a tone of at most 8000, so the sum stays
                // well inside 16 bits. Only the first channel gets it, which makes the two
                // channels differ.
                out.WriteShort(int16_t(tone + int16_t(random() % 4000) - 2000));
                out.WriteShort(tone);
            }
        }
        VORBIS_SET s;
        s.blocks = Walk(EncodePff(nullptr, nullptr, "SOUND_VORBIS", wav));
        // Blocks of exactly four zero bytes hold no Ogg page and are kept out of the joined file;
        // the PFF decoder still receives them from the block list.
        for (const Bytes& block : s.blocks.sound)
            if (!(block.size() == 4 && block[0] == 0 && block[1] == 0 && block[2] == 0 && block[3] == 0))
                s.ogg.insert(s.ogg.end(), block.begin(), block.end());
        return s;
    }();
    return set;
}

void BM_PffVorbisTrackDecode(benchmark::State& state)
{
    const VORBIS_SET& set = VorbisSet();
    for (auto _ : state) {
        // A new codec for each pass, since the blocks start again from the stream's beginning. Its
        // set-up is timed, as opening the file is in the libvorbisfile benchmark.
        PFF_SOUND_VORBIS codec;
        for (const Bytes& block : set.blocks.sound) {
            IO_MEM_EXTERNAL in(static_cast<const void*>(block.data()), uint32_t(block.size()), false);
            if (!codec.Decode(in, uint32_t(block.size())))
                state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(codec.GetWritePosition());
    }
    // Both Vorbis benchmarks count the same compressed bytes, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.ogg.size()));
}
BENCHMARK(BM_PffVorbisTrackDecode)->Unit(benchmark::kMillisecond);

struct MEMORY {
    const Bytes* bytes;
    size_t at;
};
// Follows the contract of fread: returns whole items, and 0 once the bytes are used up, which
// libvorbisfile takes as the end. The position never passes the size, so the subtraction cannot
// wrap.
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<MEMORY*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

void BM_VorbisfileDecode(benchmark::State& state)
{
    const VORBIS_SET& set = VorbisSet();
    char pcm[8192];
    for (auto _ : state) {
        MEMORY memory{&set.ogg, 0};
        OggVorbis_File file;
        // Without a seek callback libvorbisfile treats the source as a plain stream and reads it
        // once from front to back; without a close callback ov_clear leaves the memory alone.
        ov_callbacks callbacks{MemoryRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbisfile refused the pages");
            break;
        }
        int section;
        long total = 0, got;
        // Asks for little-endian, 16-bit, signed samples. Each call returns the bytes it wrote,
        // often less than the buffer holds; 0 at the end or a negative error code stops the loop.
        while ((got = ov_read(&file, pcm, sizeof pcm, 0, 2, 1, &section)) > 0)
            total += got;
        benchmark::DoNotOptimize(total);
        // Frees the decoder's state, which each pass allocates anew.
        ov_clear(&file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.ogg.size()));
}
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
