// qzcStorage (storage.h): saving object graphs to chunk files and loading
// them back.
//
// What always holds while loading:
// - every read of the stream stays within m_byteLimit, the most bytes the
//   rest of a stream of known size can hold (for a compressed one, times
//   deflate's largest ratio), so no count field makes the loader allocate or
//   read beyond what the file could carry;
// - only content classes come to life from a file: never a stream, timer,
//   storage, copy context or the renderer;
// - what a load created and nobody holds is released, whether the load ends
//   well or fails.
#include "engine/foundation/storage.h"

#include <cstring>

#include "engine/foundation/file_zip.h"
#include "engine/foundation/log.h"
#include "engine/foundation/registry.h"

QZ_DEFINE_CLASS(qzcStorage, Storage, 15, {0})

namespace {

// Deflate cannot expand data by more than this factor, which bounds what a
// compressed stream of a given size can hold.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kRecordHeader = 8;
constexpr uint32_t kTableEntry = 8;
constexpr uint32_t kOutputBlock = 1u << 16;

// Chunk files hold content. Engine services (streams, timers, storages,
// copy contexts, the renderer and its twins) are never written by the engine
// and must not come to life from a file: creating the renderer class would
// make a new renderer singleton.
bool IsContentClass(uint32_t id)
{
    const uint32_t library = id >> 24;
    if (library == qzLIBRARY_PLATFORM || library == qzLIBRARY_RENDERER)
        return false;
    const qzsClassInfo* record = qzFinalClass(qzFindClass(id));
    if (!record)
        return false;
    for (uint32_t service : {3u, 4u, 5u, 15u, 19u})
        if (qzIsKindOf(record, service))
            return false;
    return true;
}

} // namespace

// Chunk access for the containers (array.h).
void qzStorageWriteChunk(qzcStorage* storage, const void* data, uint32_t n, uint32_t id)
{
    storage->Write(data, n, id);
}
qzEcode qzStorageRead(qzcStorage* storage, void* buffer, uint32_t n) { return storage->Read(buffer, n); }
int32_t qzStorageWriteRef(qzcStorage* storage, qzcReference* object) { return storage->WriteRef(object); }
qzcReference* qzStorageReadRef(qzcStorage* storage) { return storage->Read(); }
bool qzStorageFailed(qzcStorage* storage) { return storage->Failed(); }

qzcStorage::~qzcStorage()
{
    // Objects are not released here: after a load the graph belongs to the
    // caller, who may have let it go before the storage.
    m_table.free();
    m_records.free();
    m_positions.free();
    m_finishes.free();
}

void qzcStorage::ReleaseOrphans(const qzcReference* keep)
{
    // Decide which objects nobody holds before releasing any of them.
    qztArray<qzcReference*> orphans;
    for (int32_t i = 0; i < m_table.size(); ++i) {
        qzcReference* object = m_table[i].object;
        if (object && object != keep && object->GetCount() == 0)
            orphans.add(object);
    }
    for (int32_t i = 0; i < orphans.size(); ++i)
        orphans[i]->Release();
}

void qzcStorage::SetCallback(ProgressCallback callback, void* user)
{
    m_callback = callback;
    m_callbackUser = user;
}

void qzcStorage::FinishAfterLoad(qzcReference* object, LoadFinish finish)
{
    if (object && finish && m_finishes.add(Finish{object, finish}) < 0)
        m_failed = true;
}

int qzcStorage::CompareOrder(const void* a, const void* b)
{
    const qzlsObjectData& left = *static_cast<const qzlsObjectData*>(a);
    const qzlsObjectData& right = *static_cast<const qzlsObjectData*>(b);
    if (left.depthOrClass != right.depthOrClass)
        return left.depthOrClass > right.depthOrClass ? -1 : 1;
    // Equal depths keep the order of first meeting, so saving a graph twice
    // gives the same bytes.
    return left.indexOrPosition < right.indexOrPosition ? -1 : left.indexOrPosition > right.indexOrPosition;
}

void qzcStorage::Close()
{
    if (m_loaded)
        ReleaseOrphans(nullptr);
    m_loaded = false;
    m_table.free();
    m_records.free();
    m_positions.free();
    m_finishes.free();
    m_registered.clear();
    m_depth = 0;
    m_chunkLeft = 0;
    m_failed = false;
    m_stream = nullptr;
}

// ---------------------------------------------------------------- saving

void qzcStorage::AddChunk(uint32_t id, const void* data, uint32_t n)
{
    if (m_records.size() == 0)
        return;
    qzlsObjectData& record = m_table[m_records.last()];
    const int32_t index = record.chunks.next();
    if (index < 0) {
        m_writeResult = qzFAIL;
        return;
    }
    qzslContainer& chunk = record.chunks[index];
    chunk.id = id;
    chunk.size = n;
    if (n && chunk.body.add(static_cast<const uint8_t*>(data), int32_t(n)) < 0)
        m_writeResult = qzFAIL;
}

int32_t qzcStorage::WriteRef(qzcReference* object)
{
    const auto found = m_registered.find(object);
    if (found != m_registered.end()) {
        qzlsObjectData& record = m_table[found->second];
        if (record.depthOrClass < m_depth)
            record.depthOrClass = m_depth;
        return found->second - 1;
    }
    const int32_t position = m_table.next();
    if (position < 0) {
        m_writeResult = qzFAIL;
        return -1;
    }
    m_table[position].object = object;
    m_table[position].depthOrClass = m_depth;
    m_table[position].indexOrPosition = position - 1;
    m_registered[object] = position;
    m_records.add(position);
    ++m_depth;
    object->SaveChunk(this);
    --m_depth;
    m_records.pop();
    return position - 1;
}

void qzcStorage::Write(qzcReference* object, uint32_t id)
{
    if (!object)
        return;
    const int32_t index = WriteRef(object);
    AddChunk(id, &index, sizeof(index));
}

void qzcStorage::Write(const void* data, uint32_t n, uint32_t id)
{
    if (data)
        AddChunk(id, data, n);
}

void qzcStorage::WriteMore(const void* data, uint32_t n)
{
    if (!data || m_records.size() == 0)
        return;
    qzlsObjectData& record = m_table[m_records.last()];
    if (record.chunks.size() == 0)
        return;
    qzslContainer& chunk = record.chunks.last();
    if (n && chunk.body.add(static_cast<const uint8_t*>(data), int32_t(n)) < 0) {
        m_writeResult = qzFAIL;
        return;
    }
    chunk.size += n;
}

// Output goes out in blocks: one write per field would cost a compressor
// flush (at least 5 bytes and a deflate call) for every 4-byte value.
void qzcStorage::Output(qzcBaseFile* output, const void* data, uint32_t n)
{
    if (m_writeResult != qzOK || n == 0)
        return;
    if (m_pending.size() > 0 && uint64_t(m_pending.size()) + n > kOutputBlock)
        FlushOutput(output);
    if (n >= kOutputBlock) {
        if (m_writeResult == qzOK)
            m_writeResult = output->Write(data, int32_t(n));
        return;
    }
    if (m_pending.add(static_cast<const uint8_t*>(data), int32_t(n)) < 0)
        m_writeResult = qzFAIL;
}

void qzcStorage::FlushOutput(qzcBaseFile* output)
{
    if (m_writeResult == qzOK && m_pending.size() > 0)
        m_writeResult = output->Write(m_pending.data(), m_pending.size());
    m_pending.clear();
}

qzEcode qzcStorage::Save(qzcBaseFile* file, qzcReference* top, uint32_t flags)
{
    Close();
    if (!file || !top)
        return qzFAIL;
    m_writeResult = qzOK;
    if (!m_placeholder.New())
        return qzFAIL;
    const int32_t first = m_table.next();
    if (first < 0)
        return qzFAIL;
    m_table[first].object = m_placeholder;
    m_table[first].depthOrClass = 0xFFFFFFFFu;
    m_table[first].indexOrPosition = -1;
    m_records.add(first);
    m_depth = 0;

    const uint32_t magic = (flags & qzSAVE_COMPRESSED) ? qzSTORAGE_COMPRESSED : qzSTORAGE_PLAIN;
    Write(top, magic);

    qztPtr<qzcBaseFile> output;
    qztPtr<qzcFileZip> zip;
    if (flags & qzSAVE_COMPRESSED) {
        zip = static_cast<qzcFileZip*>(qzCreate(qzcFileZip::StaticClass()->id));
        if (!zip || zip->Open(file, qzOPEN_WRITE) != qzOK)
            return Close(), qzFAIL;
        output = zip.get();
    } else
        output = file;

    Output(file, &magic, 4);
    FlushOutput(file);  // the magic is never compressed
    const uint32_t header[2] = {qzSTORAGE_VERSION, uint32_t(m_table.size() - 1)};
    Output(output, &header[0], 4);
    Output(output, &header[1], 4);

    m_table.sort(&qzcStorage::CompareOrder);
    for (int32_t i = 1; i < m_table.size(); ++i) {
        const qzsClassInfo* record = m_table[i].object->Class();
        // A class that replaces its first parent in creation is stored as that
        // parent, so the file loads wherever the replacement is not registered.
        if (flags & qzSAVE_BASE_CLASSES)
            while (record->parentCount > 0 && record->parents[0].record &&
                   record->parents[0].record->overrideLink == record)
                record = record->parents[0].record;
        const uint32_t entry[2] = {record->id, uint32_t(m_table[i].indexOrPosition)};
        Output(output, &entry[0], 4);
        Output(output, &entry[1], 4);
    }
    for (int32_t i = 1; i < m_table.size(); ++i) {
        const qztArray<qzslContainer>& chunks = m_table[i].chunks;
        uint64_t body = 0;
        for (int32_t c = 0; c < chunks.size(); ++c)
            body += kChunkHeader + uint64_t(chunks[c].size);
        if (body > 0xFFFFFFFFu)
            m_writeResult = qzFAIL;
        const uint32_t recordHeader[2] = {qzSTORAGE_RECORD, uint32_t(body)};
        Output(output, &recordHeader[0], 4);
        Output(output, &recordHeader[1], 4);
        for (int32_t c = 0; c < chunks.size(); ++c) {
            const uint32_t chunkHeader[2] = {chunks[c].id, chunks[c].size};
            Output(output, &chunkHeader[0], 4);
            Output(output, &chunkHeader[1], 4);
            Output(output, chunks[c].body.data(), chunks[c].size);
        }
    }
    FlushOutput(output);
    m_pending.free();
    // The compressed stream reaches the file only now.
    if (zip) {
        const qzEcode flushed = zip->Finish();
        if (m_writeResult == qzOK)
            m_writeResult = flushed;
    }
    output = nullptr;
    zip = nullptr;
    // The saved objects belong to the caller: forget them without releasing.
    m_table.free();
    m_registered.clear();
    m_records.free();
    return m_writeResult;
}

// ---------------------------------------------------------------- loading

qzcReference* qzcStorage::FailLoad(const char* line)
{
    qzLogError("%s", line);
    Close();
    return nullptr;
}

qzEcode qzcStorage::ReadStream(void* buffer, uint32_t n)
{
    if (!m_stream)
        return qzFILE_ERROR;
    if (n == 0)
        return qzOK;
    if (n > m_byteLimit)
        return qzFILE_ERROR;
    const qzEcode result = m_stream->Read(buffer, int32_t(n));
    if (result == qzOK)
        m_byteLimit -= n;
    return result;
}

qzcReference* qzcStorage::Read()
{
    int32_t index = -1;
    if (Read(&index, sizeof(index)) != qzOK)
        return nullptr;
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= m_positions.size() || m_positions[index] < 0) {
        qzLogError("qzcStorage::Read -> bad reference index %d\n", index);
        m_failed = true;
        return nullptr;
    }
    return m_table[m_positions[index]].object;
}

qzEcode qzcStorage::Read(void* buffer, uint32_t n)
{
    if (!buffer)
        return qzFILE_ERROR;
    if (n > m_chunkLeft || !m_stream) {
        std::memset(buffer, 0, n);
        qzLogError("qzcStorage::Read -> read past the chunk end\n");
        m_failed = true;
        return qzFILE_ERROR;
    }
    const qzEcode result = ReadStream(buffer, n);
    if (result != qzOK) {
        std::memset(buffer, 0, n);
        qzLogError("qzcStorage::Read -> file error\n");
        m_failed = true;
        return result;
    }
    m_chunkLeft -= n;
    return qzOK;
}

qzcReference* qzcStorage::Load(qzcBaseFile* file)
{
    Close();
    if (!file)
        return nullptr;
    m_stream = file;
    m_byteLimit = file->GetSize() > file->GetPosition() ? uint64_t(file->GetSize() - file->GetPosition())
                                                         : UINT64_MAX;

    uint32_t magic = 0;
    if (ReadStream(&magic, 4) != qzOK)
        return FailLoad("qzcStorage::Load -> file error\n");
    const bool compressed = magic == qzSTORAGE_COMPRESSED;
    if (!compressed && magic != qzSTORAGE_PLAIN)
        return FailLoad("qzcStorage::Load -> not a valid qz file\n");
    if (compressed) {
        qztPtr<qzcFileZip> zip = static_cast<qzcFileZip*>(qzCreate(qzcFileZip::StaticClass()->id));
        if (!zip || zip->Open(file, qzOPEN_READ) != qzOK)
            return FailLoad("qzcStorage::Load -> file error\n");
        m_stream = zip.get();
        if (m_byteLimit != UINT64_MAX)
            m_byteLimit = m_byteLimit * kMaxDeflateRatio + 64;
    }

    uint32_t version = 0, count = 0;
    if (ReadStream(&version, 4) != qzOK)
        return FailLoad("qzcStorage::Load -> file error\n");
    qzLogPrint("qzcStorage::Load -> version %d.%d.%d%s\n", int(version >> 28), int(version >> 16 & 0xFFF),
               int(version & 0xFFFF), compressed ? " compressed" : "");
    if (ReadStream(&count, 4) != qzOK)
        return FailLoad("qzcStorage::Load -> file error\n");
    if (count == 0)
        return FailLoad("qzcStorage::Load -> no object\n");
    // Every object takes a table entry and a record header.
    if (uint64_t(count) * (kTableEntry + kRecordHeader) > m_byteLimit || count > 0x7FFFFFFFu)
        return FailLoad("qzcStorage::Load -> file error\n");
    m_loaded = true;
    if (m_table.prepareCount(int32_t(count)) < 0 || m_positions.prepareCount(int32_t(count)) < 0)
        return FailLoad("qzcStorage::Load -> file error\n");
    for (int32_t i = 0; i < int32_t(count); ++i)
        m_positions[i] = -1;

    for (int32_t i = 0; i < int32_t(count); ++i) {
        uint32_t entry[2];
        if (ReadStream(entry, sizeof(entry)) != qzOK)
            return FailLoad("qzcStorage::Load -> file error\n");
        const int32_t index = int32_t(entry[1]);
        if (index < 0 || index >= int32_t(count) || m_positions[index] >= 0) {
            qzLogError("qzcStorage::Load -> bad reference index %d\n", index);
            return FailLoad("qzcStorage::Load -> file error\n");
        }
        qzcReference* object = IsContentClass(entry[0]) ? qzCreate(entry[0]) : nullptr;
        if (!object) {
            qzLogError("qzcStorage::Load -> unknown class 0x%08x\n", entry[0]);
            return FailLoad("qzcStorage::Load -> file error\n");
        }
        m_table[i].object = object;
        m_table[i].depthOrClass = entry[0];
        m_table[i].indexOrPosition = index;
        m_positions[index] = i;
    }
    return LoadRecords();
}

qzcReference* qzcStorage::LoadRecords()
{
    const int32_t count = m_table.size();
    for (int32_t i = 0; i < count; ++i) {
        uint32_t header[2];
        if (ReadStream(header, sizeof(header)) != qzOK)
            return FailLoad("qzcStorage::Load -> file error\n");
        if (header[0] != qzSTORAGE_RECORD)
            return FailLoad("qzcStorage::Load -> wrong chunk\n");
        const uint32_t body = header[1];
        if (body > m_byteLimit)
            return FailLoad("qzcStorage::Load -> file error\n");
        uint32_t remaining = body;
        qzcReference* object = m_table[i].object;
        while (remaining > 0) {
            qzsChunk chunk;
            if (remaining < kChunkHeader || ReadStream(&chunk, sizeof(chunk)) != qzOK)
                return FailLoad("qzcStorage::Load -> file error\n");
            if (chunk.size > remaining - kChunkHeader)
                return FailLoad("qzcStorage::Load -> chunk past the record end\n");
            m_chunkLeft = chunk.size;
            object->LoadChunk(chunk, this);
            if (m_failed)
                return FailLoad("qzcStorage::Load -> file error\n");
            // Skip what the class did not read.
            while (m_chunkLeft > 0) {
                uint8_t scratch[4096];
                const uint32_t n = m_chunkLeft < sizeof(scratch) ? m_chunkLeft : uint32_t(sizeof(scratch));
                if (Read(scratch, n) != qzOK)
                    return FailLoad("qzcStorage::Load -> file error\n");
            }
            remaining -= kChunkHeader + chunk.size;
            if (m_callback) {
                const float percent = (float(i + 1) - float(remaining) / float(body)) * 100.0f / float(count);
                if (m_callback(percent, m_callbackUser) != 0) {
                    Close();
                    return nullptr;
                }
            }
        }
    }
    // The top object is the one the writer met first, reference index 0: a
    // reference back to it raises its depth, so it need not be the last
    // record.
    qzcReference* top = m_table[m_positions[0]].object;
    qzLogPrint("qzcStorage::Load -> class \"%s\" loaded\n", top->Class()->name);
    m_chunkLeft = 0;
    for (int32_t i = 0; i < m_finishes.size(); ++i)
        m_finishes[i].finish(m_finishes[i].object, top);
    m_finishes.free();
    // Records that nothing holds (never referenced, or references a class
    // refused) belong to nobody: release them now instead of leaking them.
    // One of them may hold the top (a damaged file: a record nothing
    // reaches refers back to the top), so the top is held meanwhile and
    // handed on without that hold: released with the rest, it would be
    // gone, and kept by them, everything would leak. The graph is the
    // caller's from here on.
    top->AddRef();
    ReleaseOrphans(top);
    top->Disown();
    m_loaded = false;
    return top;
}
