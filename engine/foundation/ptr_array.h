// qztPtrArray<T>: an array of counted references. Every non-null slot holds
// one reference to its object; slots between count and capacity are null.
#pragma once

#include <functional>

#include "engine/foundation/array.h"
#include "engine/foundation/log.h"
#include "engine/foundation/reference.h"

template <class T>
class qztPtrArray {
public:
    qztPtrArray() = default;
    qztPtrArray(const qztPtrArray& other) { add(other.m_slots.data(), other.size()); }
    qztPtrArray& operator=(const qztPtrArray& other)
    {
        if (this != &other) {
            qztPtrArray copy(other);
            clear();
            add(copy.m_slots.data(), copy.size());
        }
        return *this;
    }
    ~qztPtrArray() { free(); }

    int32_t prepare(int32_t n)
    {
        const int32_t oldCapacity = m_slots.capacity();
        if (m_slots.prepare(n) < 0)
            return -1;
        // Only the new room needs nulling: older slots past the count are null.
        for (int32_t i = oldCapacity; i < m_slots.capacity(); ++i)
            m_slots.data()[i] = nullptr;
        return size();
    }
    int32_t prepareCount(int32_t n)
    {
        clear();
        if (prepare(n) < 0)
            return -1;
        m_slots.prepareCount(n);
        return n;
    }

    // Stores each item with a reference; the index of the first new slot.
    int32_t add(T* const* items, int32_t n)
    {
        const std::less<T* const*> before{};
        if (n > 0 && data() && !before(items, data()) && before(items, data() + m_slots.capacity())) {
            // The array's own slots move with a resize: take them out first.
            qztArray<T*> own;
            return own.add(items, n) < 0 ? -1 : add(own.data(), n);
        }
        const int32_t first = size();
        if (prepare(n) < 0)
            return -1;
        for (int32_t i = 0; i < n; ++i)
            m_slots.next();  // slots beyond the count are already null
        for (int32_t i = 0; i < n; ++i)
            store(first + i, items[i]);
        return first;
    }
    int32_t add(T* item) { return add(&item, 1); }
    // The index of the object when already held (last occurrence), else appends.
    int32_t addOnce(T* item)
    {
        const int32_t index = find(item);
        return index >= 0 ? index : add(item);
    }

    // The index must lie inside the array.
    void set(int32_t index, T* item) { store(index, item); }
    T* get(int32_t index) const { return m_slots[index]; }
    T* operator[](int32_t index) const { return m_slots[index]; }
    int32_t find(T* item) const { return m_slots.find(item); }
    int32_t size() const { return m_slots.size(); }
    T* const* data() const { return m_slots.data(); }

    void removeAt(int32_t index)
    {
        if (index < 0 || index >= size())
            return;
        T* old = m_slots[index];
        m_slots.removeAt(index);  // moves down and nulls the vacated slot
        if (old)
            old->Release();
    }
    // Removes the last occurrence; its index, -1 when absent.
    int32_t remove(T* item)
    {
        const int32_t index = find(item);
        if (index >= 0)
            removeAt(index);
        return index;
    }

    // Releases from the last slot to the first; storage kept.
    void clear()
    {
        for (int32_t i = size() - 1; i >= 0; --i) {
            T* old = m_slots[i];
            m_slots[i] = nullptr;
            if (old)
                old->Release();
        }
        m_slots.clear();
    }
    void free()
    {
        clear();
        m_slots.free();
    }

    // One chunk of signed 32-bit reference indices, -1 for null; the objects
    // are registered (and written the first time) through the storage.
    void save(qzcStorage* storage, uint32_t id) const
    {
        const int32_t n = size();
        if (!n)
            return;
        qztArray<int32_t> indices;
        if (indices.prepareCount(n) < 0)
            return;
        for (int32_t i = 0; i < n; ++i)
            indices[i] = m_slots[i] ? qzStorageWriteRef(storage, m_slots[i]) : -1;
        indices.save(storage, id);
    }
    // Reads size / 4 references of the current chunk into the slots. A
    // reference to an object that is not a T (a damaged or forged file) is
    // kept as a null slot, with a warning, so later slots keep their places.
    qzEcode load(qzcStorage* storage, uint32_t size)
    {
        clear();
        for (uint32_t i = 0; i < size / 4; ++i) {
            qzcReference* object = qzStorageReadRef(storage);
            if (!object && qzStorageFailed(storage))
                return qzFILE_ERROR;
            if (object && !qzIsKindOf(object->Class(), T::StaticClass()->id)) {
                qzLogWarning("qztPtrArray::load -> object of class \"%s\" where a \"%s\" belongs, left out\n",
                             object->Class()->name, T::StaticClass()->name);
                object = nullptr;
            }
            add(static_cast<T*>(object));
        }
        return qzOK;
    }

private:
    void store(int32_t index, T* item)
    {
        if (item)
            item->AddRef();
        T* old = m_slots[index];
        m_slots[index] = item;
        if (old)
            old->Release();
    }

    qztArray<T*> m_slots;
};
