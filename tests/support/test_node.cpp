#include "tests/support/test_node.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/registry.h"

QZ_DEFINE_CLASS(TestNode, TestNode, TestNode::kId, {2})
QZ_DEFINE_CLASS(TestNodeEx, TestNodeEx, TestNodeEx::kId, {TestNode::kId})
QZ_DEFINE_CLASS(MemoryOut, MemoryOut, MemoryOut::kId, {4})

int TestNode::live = 0;

qzEcode TestNode::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case qzFourCC("chld"): return children.load(storage, chunk.size);
    case qzFourCC("link"): link = static_cast<TestNode*>(storage->Read()); return qzOK;
    case qzFourCC("data"): return data.load(storage, chunk.size);
    default: return qzcNamable::LoadChunk(chunk, storage);
    }
}

void TestNode::SaveChunk(qzcStorage* storage)
{
    children.save(storage, qzFourCC("chld"));
    storage->Write(link.get(), qzFourCC("link"));
    data.save(storage, qzFourCC("data"));
    qzcNamable::SaveChunk(storage);
}

qzEcode TestNode::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    if (!source || !clonage)
        return qzcNamable::CopyIt(source, clonage);
    const TestNode* from = static_cast<const TestNode*>(source);
    children.clear();
    for (int32_t i = 0; i < from->children.size(); ++i)
        children.add(static_cast<TestNode*>(clonage->Clone(from->children[i])));
    link = static_cast<TestNode*>(clonage->Clone(from->link.get()));
    data = from->data;
    return qzcNamable::CopyIt(source, clonage);
}

void TestNode::Cut()
{
    if (m_cutting)
        return;
    m_cutting = true;
    qztPtr<TestNode> keep = this;
    qztPtr<TestNode> next = link;
    link = nullptr;
    if (next)
        next->Cut();
    qztPtrArray<TestNode> kids = children;
    children.clear();
    for (int32_t i = 0; i < kids.size(); ++i)
        if (kids[i])
            kids[i]->Cut();
    m_cutting = false;
}

qzEcode MemoryOut::Write(const void* data, int32_t count)
{
    if (count < 0 || bytes.size() + size_t(count) > limit)
        return qzFILE_ERROR;
    bytes.append(static_cast<const char*>(data), size_t(count));
    m_position = m_size = int32_t(bytes.size());
    return qzOK;
}

std::string SaveToMemory(qzcReference* top, uint32_t flags, qzEcode* result)
{
    qztPtr<MemoryOut> out;
    out.New();
    qztPtr<qzcStorage> storage;
    storage.New();
    const qzEcode answer = storage->Save(out, top, flags);
    if (result)
        *result = answer;
    return out->bytes;
}

qztPtr<qzcReference> LoadFromMemory(const void* data, size_t size)
{
    qztPtr<qzcFileMem> in;
    in.New();
    if (in->Open(data, uint32_t(size)) != qzOK)
        return {};
    qztPtr<qzcStorage> storage;
    storage.New();
    return qztPtr<qzcReference>(storage->Load(in));
}

void RegisterTestClasses()
{
    qzRegisterUserClass(TestNode::StaticClass());
    qzRegisterUserClass(TestNodeEx::StaticClass());
    qzRegisterUserClass(MemoryOut::StaticClass());
}

void UnregisterTestClasses()
{
    TestNode::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(TestNode::StaticClass());
    qzUnregisterUserClass(TestNodeEx::StaticClass());
    qzUnregisterUserClass(MemoryOut::StaticClass());
}
