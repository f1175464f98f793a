// Small engine classes shared by the tests, fuzz targets and benchmarks of
// chunk files: a node with the reference shapes content uses, a replacing
// subclass, and an in-memory output stream. No test framework here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/base_file.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/foundation/storage.h"

// A named node: children ("chld", a reference array), one link ("link"), a
// raw array of 16-bit values ("data"). Counts its live instances.
class TestNode : public qzcNamable {
    QZ_CLASS(TestNode)
public:
    static constexpr uint32_t kId = 0xFF000101u;
    static int live;

    ~TestNode() override { --live; }
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    // Drops every link and child reachable from this node, so graphs with
    // cycles can go.
    void Cut();

    qztPtrArray<TestNode> children;
    qztPtr<TestNode> link;
    qztArray<uint16_t> data;

protected:
    TestNode() { ++live; }

private:
    bool m_cutting = false;
};

// A class that can replace TestNode in creation through an override link.
class TestNodeEx : public TestNode {
    QZ_CLASS(TestNodeEx)
public:
    static constexpr uint32_t kId = 0xFF000103u;

protected:
    TestNodeEx() = default;
};

// An output stream collecting bytes in memory; Write fails with 2 once more
// than `limit` bytes would have been written.
class MemoryOut : public qzcBaseFile {
    QZ_CLASS(MemoryOut)
public:
    static constexpr uint32_t kId = 0xFF000102u;

    qzEcode Open(const void*, uint32_t) override { return qzOK; }
    void Close() override {}
    qzEcode Read(void*, int32_t) override { return qzFILE_ERROR; }
    qzEcode Write(const void* data, int32_t count) override;
    qzEcode Seek(int32_t, qzSeek) override { return qzFILE_ERROR; }

    std::string bytes;
    size_t limit = SIZE_MAX;

protected:
    MemoryOut() = default;
};

// A chunk file of the graph saved into memory with the given flags; the
// save's answer goes to *result when given.
std::string SaveToMemory(qzcReference* top, uint32_t flags, qzEcode* result = nullptr);
// The top object of a chunk file loaded from memory, held; null on failure.
qztPtr<qzcReference> LoadFromMemory(const void* data, size_t size);

// Registers and unregisters the classes above as user classes (and clears
// any override link a test left on TestNode).
void RegisterTestClasses();
void UnregisterTestClasses();
