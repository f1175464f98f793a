// Chunk-file load and save of a file of about 50 MB (300,000 small named
// objects with links and short arrays, and four large arrays), plain and
// compressed, against reading the same file with read().
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

namespace {

// Builds one graph of test nodes in memory, writes it to a temporary folder once plain and once
// compressed, then times raw reads, loads and saves of it. The benchmarks share a single fixture,
// which starts the SDK, owns the graph and the two files, and clears all of it away at exit. Loads
// and raw reads use the fixture's files, while saves write the shared graph to a file of their
// own.
constexpr int kSmallObjects = 300000;
constexpr int kLargeArrays = 4;
constexpr int kLargeArrayElements = 3500000;  // 16-bit values: 7 MB each

TestNode* NewNode() { return static_cast<TestNode*>(qzCreate(TestNode::kId)); }

// Root -> every object; object i links to object i - 1, which is registered
// before it, so saving never recurses deeply.
TestNode* BuildGraph()
{
    TestNode* root = NewNode();
    root->SetName("root");
    TestNode* previous = nullptr;
    char name[32];
    for (int i = 0; i < kSmallObjects; ++i) {
        TestNode* node = NewNode();
        std::snprintf(name, sizeof(name), "node%06d", i);
        node->SetName(name);
        // The index is split over the first two values, so no two small objects hold the same
        // array: i = 299999 gives 37855, 4, 3, 4.
        const uint16_t values[4] = {uint16_t(i), uint16_t(i >> 16), 3, 4};
        node->data.add(values, 4);
        node->link = previous;
        root->children.add(node);
        previous = node;
    }
    for (int i = 0; i < kLargeArrays; ++i) {
        TestNode* node = NewNode();
        node->SetName("large");
        node->data.prepareCount(kLargeArrayElements);
        // The unsigned product wraps at 32 bits and its upper half is kept, which scatters
        // neighbouring values: k = 1 gives 40503, k = 2 gives 15470.
        for (int k = 0; k < kLargeArrayElements; ++k)
            node->data[k] = uint16_t(k * 2654435761u >> 16);
        root->children.add(node);
    }
    return root;
}

struct Fixture {
    Fixture()
    {
        qzInitSDK(&silent);
        RegisterTestClasses();
        graph = BuildGraph();
        // The process id keeps runs at the same time out of each other's folder.
        folder = "/tmp/zant-storage-bench-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        plain = folder + "/graph.qz";
        compressed = folder + "/graph-packed.qz";
        Save(plain, 0);
        Save(compressed, qzSAVE_COMPRESSED);
    }
    ~Fixture()
    {
        // Members are destroyed only after this body, so the graph must be let go here, while its
        // classes are still registered and the SDK is up.
        graph = nullptr;
        std::remove(plain.c_str());
        std::remove(compressed.c_str());
        // rmdir removes only an empty folder, so every file must be gone by now, including the one
        // BM_Save writes.
        rmdir(folder.c_str());
        UnregisterTestClasses();
        qzReleaseSDK();
    }
    bool Save(const std::string& path, uint32_t flags)
    {
        qztPtr<qzcFile> file;
        file.New();
        qztPtr<qzcStorage> storage;
        storage.New();
        if (file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE) != qzOK)
            return false;
        const bool ok = storage->Save(file, graph, flags) == qzOK;
        file->Close();
        return ok;
    }
    bool Load(const std::string& path)
    {
        qztPtr<qzcFile> file;
        file.New();
        qztPtr<qzcStorage> storage;
        storage.New();
        if (file->Open(path.c_str(), qzOPEN_READ) != qzOK)
            return false;
        qztPtr<qzcReference> top = storage->Load(file);
        return top.get() != nullptr;
    }
    static long FileSize(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return 0;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        return size;
    }

    SilentLog silent;
    qztPtr<TestNode> graph;
    std::string folder, plain, compressed;
};

Fixture& Shared()
{
    // Built on the first call and kept until exit. Each benchmark calls this before its timed
    // loop, so building the graph and files stays out of the figures.
    static Fixture fixture;
    return fixture;
}

void BM_ReadWithReadCall(benchmark::State& state, bool packed)
{
    const std::string& path = packed ? Shared().compressed : Shared().plain;
    const long size = Fixture::FileSize(path);
    std::vector<char> buffer(size_t(size) + 1);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        long done = 0;
        // read may return fewer bytes than asked, so it continues from done; once all are in, it
        // asks for zero bytes, gets 0 and stops.
        for (ssize_t n; (n = read(fd, buffer.data() + done, size_t(size - done))) > 0;)
            done += n;
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
        if (done != size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_Load(benchmark::State& state, bool packed)
{
    const std::string& path = packed ? Shared().compressed : Shared().plain;
    for (auto _ : state)
        if (!Shared().Load(path))
            state.SkipWithError("load failed");
    // The plain file's size counts for the compressed case too, so both rates speak of the same
    // amount of graph data.
    state.SetBytesProcessed(int64_t(state.iterations()) * Fixture::FileSize(Shared().plain));
}

void BM_Save(benchmark::State& state, bool packed)
{
    const std::string path = Shared().folder + "/save.qz";
    for (auto _ : state)
        if (!Shared().Save(path, packed ? uint32_t(qzSAVE_COMPRESSED) : 0u))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * Fixture::FileSize(Shared().plain));
    std::remove(path.c_str());
}

} // namespace

BENCHMARK_CAPTURE(BM_ReadWithReadCall, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWithReadCall, compressed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, compressed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, compressed, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
