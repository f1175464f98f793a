// Level item records for tests: the little-endian pieces of an expected
// record written from the format, the hierarchy part of an item without
// scene or parent, saves and loads of an object graph through memory, and
// a holder that keeps arena objects alive across allocations.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/navigation/displayable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace level_item_records {

using BYTES = std::vector<uint8_t>;

// Little-endian pieces of an expected record, written from the format.
inline void Tag(BYTES& b, const char* four)  // 'NAME' is stored "EMAN"
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(four[i]));
}
inline void U32(BYTES& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void F32(BYTES& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(b, v);
}
inline void Text(BYTES& b, const char* text)
{
    U32(b, uint32_t(std::strlen(text)));
    for (const char* c = text; *c; ++c) {
        b.push_back(uint8_t(*c));
        b.push_back(0);
    }
}
// The hierarchy stream of an item without scene or parent.
inline void HierarchyPart(BYTES& b, const char* name, bool selected, bool hidden)
{
    Tag(b, "SUPE");  // the item's hierarchy part
    Tag(b, "SUPE");  // the hierarchy's displayable part
    Tag(b, "SUPE");  // the displayable's name part
    Tag(b, "NAME");
    Text(b, name);
    Tag(b, "END_");
    Tag(b, "DISP");
    b.push_back(selected);
    b.push_back(hidden);
    b.push_back(0);  // not in the active scene
    Tag(b, "END_");  // displayable
    Tag(b, "END_");  // hierarchy
}

inline BYTES SaveDirect(NATIVE_OBJECT* object, bool* answered = nullptr)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    const bool good = object->Save(io, &saved);
    if (answered)
        *answered = good;
    return BYTES(io.GetData(), io.GetData() + io.GetSize());
}

inline BYTES SaveGraph(NATIVE_OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(SaveObject(object, &io, &saved));
    return BYTES(io.GetData(), io.GetData() + io.GetSize());
}

inline NATIVE_OBJECT* LoadGraph(const BYTES& bytes, FIRST_REFERENCE_DATA& keep)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    NATIVE_OBJECT* loaded = LoadObject(&in, MainVMThread);
    keep.value.Clear();
    keep.value.SetObject(loaded);
    return loaded;
}

inline std::string Name(const DISPLAYABLE* item) { return item->name.ToUtf8().get(); }

// Keeps arena objects alive across allocations; Get reads them again.
class KEEP {
public:
    NATIVE_OBJECT* Add(NATIVE_OBJECT* object)
    {
        m_roots.emplace_back(new FIRST_REFERENCE_DATA());
        m_roots.back()->value.SetObject(object);
        return object;
    }
    template <class T>
    T* Get(size_t i) const
    {
        return static_cast<T*>(m_roots[i]->value.GetObject());
    }
    ~KEEP()
    {
        for (FIRST_REFERENCE_DATA* root : m_roots)
            delete root;
    }

private:
    std::vector<FIRST_REFERENCE_DATA*> m_roots;
};


} // namespace level_item_records
