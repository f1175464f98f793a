// The picture codecs against outside references in the same run, on
// ImageMagick's built-in photograph "logo:" scaled to each size (made at
// start-up by ImageMagick):
// - DXT1 encoding in megapixels per second on 256 x 256 to 2048 x 2048
//   pictures, ours against libsquish's cluster fit and range fit, with the
//   PSNR of each (all files decoded by libsquish);
// - wavelet frames of 800 x 600: encoding and decoding in frames per second
//   against OpenJPEG's irreversible 9/7 with five levels, its rate set to
//   the size of our frame, with both PSNRs.
// libsquish and OpenJPEG (Debian libsquish-dev, libopenjp2-7-dev) serve
// only this benchmark. Rates are of the thread's processor time; the
// closing lines give the ratios.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <squish.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "runtime/services/debug/debug_output.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The closing heading in main spells 800 x 600 out as text, so a change here needs one there too.
constexpr int kFrameWidth = 800, kFrameHeight = 600;

// "logo:" scaled to width x height as RGBA.
const Bytes& Rgba(int width, int height)
{
    // Pictures stay cached for the whole run, an empty slot meaning one not made yet. A std::map
    // never moves its elements, so references handed out earlier stay valid while other sizes are
    // added.
    static std::map<std::pair<int, int>, Bytes> cache;
    Bytes& slot = cache[{width, height}];
    if (slot.empty()) {
        const std::string path = "/tmp/zant_picture_bench_" + std::to_string(width) + "x" + std::to_string(height);
        // The "!" makes ImageMagick ignore the aspect ratio, so the raw file has exactly width *
        // height * 4 bytes (1,920,000 for 800 x 600), which the size check on reading relies on.
        const std::string command = "convert logo: -resize " + std::to_string(width) + "x" + std::to_string(height) +
                                    "! -alpha off -depth 8 rgba:" + path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        slot.resize(size_t(width) * height * 4);
        if (!f || std::fread(slot.data(), 1, slot.size(), f) != slot.size())
            std::abort();
        std::fclose(f);
        std::remove(path.c_str());
    }
    return slot;
}

// Exchanges bytes 0 and 2 of each pixel and leaves green and alpha alone. Works on a copy because
// the cached RGBA picture is still needed as libsquish's input and as the reference for every
// PSNR.
Bytes Bgra(const Bytes& rgba)
{
    Bytes out = rgba;
    for (size_t i = 0; i < out.size(); i += 4)
        std::swap(out[i], out[i + 2]);
    return out;
}

// The steps are bytes per pixel, so a four-byte picture can be compared with a three-byte one;
// only the first three bytes of a pixel count. A mean squared error of 1 gives 10 * log10(65025),
// about 48.13 dB; identical pictures divide by zero and give infinity.
double Psnr(const uint8_t* a, size_t aStep, const uint8_t* b, size_t bStep, size_t pixels, bool swapB)
{
    double squares = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // With swapB, 2 - c pairs a's channels 0, 1, 2 with b's 2, 1, 0, which compares RGB
            // with BGR.
            const double d = double(a[i * aStep + c]) - double(b[i * bStep + (swapB ? 2 - c : c)]);
            squares += d * d;
        }
    return 10 * std::log10(255.0 * 255.0 * double(pixels) * 3 / squares);
}

// Rates and PSNRs for the closing lines.
std::map<std::string, double> g_rate, g_psnr;

// Processor time of this thread: the machine may be shared, and every
// codec here runs on one thread.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the body once per iteration and stores units per second under the name. For example, 100
// runs of a 256 x 256 picture (0.065536 megapixels each) in 0.5 s give about 13.1. The library may
// call a benchmark several times while it settles the iteration count; plain assignment keeps the
// figure of the last call.
template <class BODY>
void Measure(benchmark::State& state, const std::string& name, double unitsPerRun, BODY body)
{
    double seconds = 0;
    for (auto _ : state) {
        // The clock is read right around the body, so the cost of the benchmark loop itself stays
        // out of the rate.
        const double start = ThreadSeconds();
        body();
        seconds += ThreadSeconds() - start;
    }
    g_rate[name] = unitsPerRun * double(state.iterations()) / seconds;
    state.counters["rate"] = g_rate[name];
}

void OurDxt1(benchmark::State& state)
{
    const int side = int(state.range(0));
    // Reordered before timing starts, so the rate covers the encoder alone.
    const Bytes pixels = Bgra(Rgba(side, side));
    IO_MEM out;
    const std::string name = "dxt1 ours " + std::to_string(side);
    Measure(state, name, side * side / 1e6, [&] {
        out.Reset();
        DXT1_ENCODER().WriteDds(&out, pixels.data(), uint16_t(side), uint16_t(side));
    });
    Bytes decoded(size_t(side) * side * 4);
    // libsquish takes bare blocks, so the DDS header is stepped over. `out` still holds the file
    // of the last timed run. The decoder answers RGBA, hence the comparison with the unswapped
    // picture.
    squish::DecompressImage(decoded.data(), side, side, out.GetData() + dxt1::kHeaderSize, squish::kDxt1);
    g_psnr[name] = Psnr(Rgba(side, side).data(), 4, decoded.data(), 4, size_t(side) * side, false);
    state.counters["psnr"] = g_psnr[name];
}

void SquishDxt1(benchmark::State& state, int fit, const char* label)
{
    const int side = int(state.range(0));
    const Bytes& pixels = Rgba(side, side);
    // DXT1 packs each 4 x 4 block into 8 bytes, half a byte per pixel: 32,768 bytes for 256 x 256.
    Bytes blocks(size_t(side) * side / 2);
    const std::string name = std::string("dxt1 ") + label + " " + std::to_string(side);
    Measure(state, name, side * side / 1e6,
            [&] { squish::CompressImage(pixels.data(), side, side, blocks.data(), squish::kDxt1 | fit); });
    Bytes decoded(size_t(side) * side * 4);
    squish::DecompressImage(decoded.data(), side, side, blocks.data(), squish::kDxt1);
    g_psnr[name] = Psnr(pixels.data(), 4, decoded.data(), 4, size_t(side) * side, false);
    state.counters["psnr"] = g_psnr[name];
}
// The labels become part of the keys in g_rate and g_psnr, and main builds the same strings again;
// the two must match, since a lookup of an unknown key quietly gives 0.
void SquishCluster(benchmark::State& state) { SquishDxt1(state, squish::kColourClusterFit, "squish cluster"); }
void SquishRange(benchmark::State& state) { SquishDxt1(state, squish::kColourRangeFit, "squish range"); }

// Each Arg arrives as state.range(0). The sides here and in the two lists below must agree with
// the list main prints.
BENCHMARK(OurDxt1)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(SquishCluster)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(SquishRange)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// Encoded once on first use, then shared: it is the input of our decoding, the source of the byte
// counts and the size OpenJPEG has to meet.
const Bytes& OurFrame()
{
    static Bytes frame;
    if (frame.empty()) {
        const Bytes pixels = Bgra(Rgba(kFrameWidth, kFrameHeight));
        IO_MEM out;
        WAVELET_CODEC().Encode(&out, pixels.data(), true, kFrameWidth, kFrameHeight);
        frame.assign(out.GetData(), out.GetData() + out.GetSize());
    }
    return frame;
}

void WaveletEncode(benchmark::State& state)
{
    const Bytes pixels = Bgra(Rgba(kFrameWidth, kFrameHeight));
    IO_MEM out;
    Measure(state, "wavelet encode ours", 1, [&] {
        out.Reset();
        WAVELET_CODEC().Encode(&out, pixels.data(), true, kFrameWidth, kFrameHeight);
    });
    state.counters["bytes"] = double(OurFrame().size());
}

void WaveletDecode(benchmark::State& state)
{
    const Bytes& frame = OurFrame();
    Bytes decoded(size_t(kFrameWidth) * kFrameHeight * 3);
    Measure(state, "wavelet decode ours", 1, [&] {
        // Made anew inside the body, so that each run reads the frame from its beginning.
        IO_MEM_EXTERNAL in(frame.data(), uint32_t(frame.size()), false);
        uint16_t w, h;
        WAVELET_CODEC().Decode(&in, decoded.data(), decoded.size(), true, &w, &h);
    });
    // The decoded picture has three bytes per pixel with blue first, hence step 3 and the swap.
    g_psnr["wavelet ours"] =
        Psnr(Rgba(kFrameWidth, kFrameHeight).data(), 4, decoded.data(), 3, size_t(kFrameWidth) * kFrameHeight, true);
    state.counters["psnr"] = g_psnr["wavelet ours"];
}

// OpenJPEG over memory.
struct MEMORY {
    Bytes bytes;
    // One position serves reading, writing, skipping and seeking. The callbacks grow `bytes`
    // whenever a move forward passes its end, so the subtraction in MemoryRead does not wrap.
    size_t at = 0;
};

// Gives what is left when less than n remains, and OpenJPEG's end mark of -1 only when nothing
// does. With 10 bytes and the position at 8, a request for 4 returns 2 and the next returns -1.
OPJ_SIZE_T MemoryRead(void* buffer, OPJ_SIZE_T n, void* data)
{
    MEMORY& m = *static_cast<MEMORY*>(data);
    const size_t left = m.bytes.size() - m.at;
    if (left == 0)
        return OPJ_SIZE_T(-1);
    n = std::min<size_t>(n, left);
    std::memcpy(buffer, m.bytes.data() + m.at, n);
    m.at += n;
    return n;
}
OPJ_SIZE_T MemoryWrite(void* buffer, OPJ_SIZE_T n, void* data)
{
    MEMORY& m = *static_cast<MEMORY*>(data);
    // Grows only past the end, so writing after a seek back keeps the tail: 4 bytes at position 4
    // of 10 replace bytes 4 to 7 and the size stays 10.
    if (m.at + n > m.bytes.size())
        m.bytes.resize(m.at + n);
    std::memcpy(m.bytes.data() + m.at, buffer, n);
    m.at += n;
    return n;
}
OPJ_OFF_T MemorySkip(OPJ_OFF_T n, void* data)
{
    MEMORY& m = *static_cast<MEMORY*>(data);
    // Added as signed numbers because OpenJPEG's skip distance is a signed type.
    m.at = size_t(OPJ_OFF_T(m.at) + n);
    if (m.at > m.bytes.size())
        m.bytes.resize(m.at);
    return n;
}
OPJ_BOOL MemorySeek(OPJ_OFF_T n, void* data)
{
    MEMORY& m = *static_cast<MEMORY*>(data);
    m.at = size_t(n);
    if (m.at > m.bytes.size())
        m.bytes.resize(m.at);
    return OPJ_TRUE;
}

// The stream keeps a pointer to `m`, which must therefore outlive it. The null free function
// leaves `m` with the caller when the stream is destroyed.
opj_stream_t* MemoryStream(MEMORY& m, bool input)
{
    opj_stream_t* stream = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
    opj_stream_set_user_data(stream, &m, nullptr);
    // Tells OpenJPEG how many bytes there are to read; for encoding the memory is still empty and
    // this is 0.
    opj_stream_set_user_data_length(stream, m.bytes.size());
    opj_stream_set_read_function(stream, MemoryRead);
    opj_stream_set_write_function(stream, MemoryWrite);
    opj_stream_set_skip_function(stream, MemorySkip);
    opj_stream_set_seek_function(stream, MemorySeek);
    return stream;
}

// A J2K codestream of the frame at our frame's size.
Bytes OpenJpegEncode(const Bytes& rgba)
{
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.irreversible = 1;
    parameters.numresolution = 6;  // five levels
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // OpenJPEG takes the rate as a compression ratio, raw bytes over wanted bytes: a frame of
    // 72,000 bytes would give 1,440,000 / 72,000 = 20.
    parameters.tcp_rates[0] = float(kFrameWidth * kFrameHeight * 3) / float(OurFrame().size());
    // Turns on the colour transform, which codes RGB as one brightness and two colour-difference
    // components.
    parameters.tcp_mct = 1;
    opj_image_cmptparm_t components[3] = {};
    for (auto& c : components) {
        c.dx = c.dy = 1;
        c.w = kFrameWidth;
        c.h = kFrameHeight;
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    // opj_image_create leaves the image's extent at zero, and the encoder takes the picture size
    // from it.
    image->x1 = kFrameWidth;
    image->y1 = kFrameHeight;
    // OpenJPEG wants one plane of integers per component, so the interleaved pixels are split and
    // alpha is dropped.
    for (size_t i = 0; i < size_t(kFrameWidth) * kFrameHeight; ++i)
        for (int c = 0; c < 3; ++c)
            image->comps[c].data[i] = rgba[i * 4 + size_t(c)];
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &parameters, image);
    MEMORY m;
    opj_stream_t* stream = MemoryStream(m, false);
    opj_start_compress(codec, image, stream);
    opj_encode(codec, stream);
    // Flushes what the stream still buffers into `m`, so it must come before the stream is
    // destroyed.
    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    m.bytes.resize(m.at);
    return m.bytes;
}

void OpenJpegEncodeBench(benchmark::State& state)
{
    const Bytes& rgba = Rgba(kFrameWidth, kFrameHeight);
    Bytes stream;
    // The timed body is the whole of OpenJpegEncode, including the filling of the planes and the
    // making of the codec.
    Measure(state, "wavelet encode openjpeg", 1, [&] { stream = OpenJpegEncode(rgba); });
    state.counters["bytes"] = double(stream.size());
}

void OpenJpegDecodeBench(benchmark::State& state)
{
    const Bytes& rgba = Rgba(kFrameWidth, kFrameHeight);
    const Bytes stream = OpenJpegEncode(rgba);
    Bytes decoded(size_t(kFrameWidth) * kFrameHeight * 3);
    Measure(state, "wavelet decode openjpeg", 1, [&] {
        // Each run needs its own MEMORY starting at position 0, because reading moves the
        // position.
        MEMORY m{stream, 0};
        opj_stream_t* input = MemoryStream(m, true);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_setup_decoder(codec, &parameters);
        opj_image_t* image = nullptr;
        // Allocates the image from the header, so it has to precede opj_decode; the image is then
        // ours to destroy.
        opj_read_header(input, codec, &image);
        opj_decode(codec, input, image);
        opj_end_decompress(codec, input);
        // Joins the planes into RGB triples, inside the timing, so that both decoders end with
        // packed three-byte pixels.
        for (size_t i = 0; i < size_t(kFrameWidth) * kFrameHeight; ++i)
            for (int c = 0; c < 3; ++c)
                decoded[i * 3 + size_t(c)] = uint8_t(image->comps[c].data[i]);
        opj_image_destroy(image);
        opj_destroy_codec(codec);
        opj_stream_destroy(input);
    });
    g_psnr["wavelet openjpeg"] = Psnr(rgba.data(), 4, decoded.data(), 3, size_t(kFrameWidth) * kFrameHeight, false);
    state.counters["psnr"] = g_psnr["wavelet openjpeg"];
    state.counters["bytes"] = double(stream.size());
}

// WaveletEncode comes first and builds OurFrame(), so in a full run the frame is ready when
// OpenJPEG's timed encoding asks for its size.
BENCHMARK(WaveletEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpegEncodeBench)->Unit(benchmark::kMillisecond);
BENCHMARK(WaveletDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpegDecodeBench)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    SetDebugPrintSwitch(false);
    benchmark::Initialize(&argc, argv);
    // Fills g_rate and g_psnr, which everything printed below reads.
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nDXT1 (megapixels per second, PSNR in dB; all decoded by libsquish)\n");
    for (int side : {256, 512, 1024, 2048}) {
        const std::string s = " " + std::to_string(side);
        const double ours = g_rate["dxt1 ours" + s];
        // Ratios are our rate over the other's, so a figure above 1 means ours is faster.
        std::printf("%5d^2  ours %6.2f MP/s %5.2f dB | squish cluster %6.2f MP/s %5.2f dB (ours x%.2f) | "
                    "squish range %6.2f MP/s %5.2f dB (ours x%.2f)\n",
                    side, ours, g_psnr["dxt1 ours" + s], g_rate["dxt1 squish cluster" + s],
                    g_psnr["dxt1 squish cluster" + s], ours / g_rate["dxt1 squish cluster" + s],
                    g_rate["dxt1 squish range" + s], g_psnr["dxt1 squish range" + s],
                    ours / g_rate["dxt1 squish range" + s]);
    }
    std::printf("\nWavelet frames 800 x 600 (%zu bytes each), frames per second\n", OurFrame().size());
    std::printf("encode ours %.1f, OpenJPEG %.1f (ours x%.2f)\n", g_rate["wavelet encode ours"],
                g_rate["wavelet encode openjpeg"], g_rate["wavelet encode ours"] / g_rate["wavelet encode openjpeg"]);
    std::printf("decode ours %.1f, OpenJPEG %.1f (ours x%.2f)\n", g_rate["wavelet decode ours"],
                g_rate["wavelet decode openjpeg"], g_rate["wavelet decode ours"] / g_rate["wavelet decode openjpeg"]);
    std::printf("PSNR ours %.2f dB, OpenJPEG %.2f dB\n", g_psnr["wavelet ours"], g_psnr["wavelet openjpeg"]);
    return 0;
}
