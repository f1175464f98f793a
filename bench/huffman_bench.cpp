// The Huffman coder against zlib's Huffman-only deflate (level 1,
// Z_HUFFMAN_ONLY) on the same blocks: compress and expand throughput in
// bytes of input per second. Two kinds of data: skewed bytes like the video
// codecs' coefficient streams, and English text (the licence texts of the
// system, repeated), each in blocks of 64 KB and 1 MB. Each side builds its
// code per block, as the codecs do.
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/files.h"
#include "runtime/base/files/huffman_coder.h"
#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte k comes up with probability 0.25 * 0.75^k, so about 25% are 0, 19% are 1 and 14% are 2. The
// fixed seed gives the same bytes in every run.
Bytes Skewed(size_t size)
{
    std::mt19937 random(11);
    std::geometric_distribution<int> geometric(0.25);
    Bytes bytes(size);
    // The clamp keeps a rare draw above 255 from wrapping round to a small, frequent value.
    for (uint8_t& b : bytes)
        b = uint8_t(std::min(geometric(random), 255));
    return bytes;
}

// Joins the folder's files end to end and repeats the result until size bytes are filled, cutting
// the last repeat short.
Bytes Text(size_t size)
{
    const char* folder = "/usr/share/common-licenses";
    Bytes all;
    for (const std::string& name : platform::ListDirectory(folder)) {
        IO_FILE file((std::string(folder) + "/" + name).c_str(), false);
        const size_t at = all.size();
        all.resize(at + file.GetSize());
        // An empty file adds nothing to all, so at may equal its size and all[at] would be out of
        // range.
        if (file.GetSize())
            file.ReadBlock(&all[at], file.GetSize());
    }
    // With no text found, a single byte keeps the modulo below from dividing by zero.
    if (all.empty())
        all.assign(1, 'x');
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = all[i % all.size()];
    return bytes;
}

// Each block is made once and kept, so the coder and zlib get identical input. A slot holds one
// size: 65536 goes to slot 0 and 1048576 to slot 1. Another size would replace the slot's
// contents, also for holders of an earlier reference.
const Bytes& Data(int kind, size_t size)
{
    static Bytes cache[2][2];
    Bytes& slot = cache[kind][size > 65536];
    if (slot.size() != size)
        slot = kind == 0 ? Skewed(size) : Text(size);
    return slot;
}

// Throughput counts uncompressed bytes in both directions, so compress and expand rates compare
// directly. A ratio of 0.5 means the coded block is half the input.
void Label(benchmark::State& state, size_t coded, size_t input)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input));
    state.counters["ratio"] = double(coded) / double(input);
    state.SetLabel(std::string(state.range(0) == 0 ? "skewed" : "text") + " " +
                   std::to_string(input / 1024) + " KB");
}

// The table goes out before the coded bytes because BM_CoderExpand reads them back in that order.
void CoderCompress(IO_MEM& out, const Bytes& input)
{
    HUFFMAN_CODER coder;
    out.Reset();
    coder.Build(input.data(), uint32_t(input.size()));
    coder.WriteTable(out);
    coder.Encode(input.data(), out, uint32_t(input.size()));
}

void BM_CoderCompress(benchmark::State& state)
{
    const Bytes& input = Data(int(state.range(0)), size_t(state.range(1)));
    IO_MEM out;
    for (auto _ : state) {
        CoderCompress(out, input);
        benchmark::DoNotOptimize(out.GetData());
    }
    Label(state, out.GetSize(), input.size());
}

void BM_CoderExpand(benchmark::State& state)
{
    const Bytes& input = Data(int(state.range(0)), size_t(state.range(1)));
    IO_MEM coded;
    CoderCompress(coded, input);
    Bytes output(input.size());
    for (auto _ : state) {
        IO_MEM_EXTERNAL in(coded.GetData(), coded.GetSize(), false);
        // A new decoder per iteration puts the reading of the table inside the measured time.
        HUFFMAN_CODER decoder;
        uint32_t length = uint32_t(output.size());
        if (!decoder.ReadTable(in) || !decoder.Decode(in, output.data(), length))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(output.data());
    }
    // Compared after the loop, so the check costs no measured time; it sees the output of the last
    // iteration.
    if (output != input)
        state.SkipWithError("round trip differs");
    Label(state, coded.GetSize(), input.size());
}

// The stream must already be set up by deflateInit2; the reset keeps its settings and memory, so
// allocation is not measured. out needs deflateBound bytes, since a single Z_FINISH call returns
// Z_STREAM_END only when everything fits.
size_t ZlibCompress(z_stream& stream, const Bytes& input, Bytes& out)
{
    deflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    return out.size() - stream.avail_out;
}

void BM_ZlibCompress(benchmark::State& state)
{
    const Bytes& input = Data(int(state.range(0)), size_t(state.range(1)));
    z_stream stream = {};
    // Negative window bits select raw deflate, without the zlib header and checksum.
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    Bytes out(deflateBound(&stream, uLong(input.size())));
    size_t coded = 0;
    for (auto _ : state) {
        coded = ZlibCompress(stream, input, out);
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&stream);
    Label(state, coded, input.size());
}

void BM_ZlibExpand(benchmark::State& state)
{
    const Bytes& input = Data(int(state.range(0)), size_t(state.range(1)));
    z_stream deflater = {};
    deflateInit2(&deflater, 1, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    Bytes coded(deflateBound(&deflater, uLong(input.size())));
    // coded starts at the worst-case size and is cut to the bytes written, which become the input
    // length for inflate.
    coded.resize(ZlibCompress(deflater, input, coded));
    deflateEnd(&deflater);
    z_stream stream = {};
    // The window bits must match the deflater's: raw data has no header to detect the format from.
    inflateInit2(&stream, -15);
    Bytes output(input.size());
    for (auto _ : state) {
        inflateReset(&stream);
        stream.next_in = coded.data();
        stream.avail_in = uInt(coded.size());
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(output.data());
    }
    inflateEnd(&stream);
    if (output != input)
        state.SkipWithError("round trip differs");
    Label(state, coded.size(), input.size());
}

// The pairs arrive as range(0), the kind, and range(1), the size in bytes: four runs per
// benchmark.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int size : {1 << 16, 1 << 20})
            b->Args({kind, size});
}

} // namespace

BENCHMARK(BM_CoderCompress)->Apply(Sizes);
BENCHMARK(BM_ZlibCompress)->Apply(Sizes);
BENCHMARK(BM_CoderExpand)->Apply(Sizes);
BENCHMARK(BM_ZlibExpand)->Apply(Sizes);

BENCHMARK_MAIN();
