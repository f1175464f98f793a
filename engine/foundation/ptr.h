// qztPtr<T>: one counted reference to an engine object (null allowed).
//
// What always holds: a non-null qztPtr holds exactly one count of its
// object, taken when it starts to point at the object and given back when it
// stops. Assignment counts the new object up before the old one down, so
// assigning the object already held never frees it. Counts are plain, like
// the objects' own (reference.h): only the thread that owns the object
// may copy, assign or drop a qztPtr to it.
#pragma once

#include "engine/foundation/registry.h"

template <class T>
class qztPtr {
public:
    qztPtr() = default;
    qztPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    qztPtr(const qztPtr& other) : qztPtr(other.m_object) {}
    ~qztPtr()
    {
        if (m_object)
            m_object->Release();
    }
    // Adds a reference to the new object first, then releases the old one.
    qztPtr& operator=(T* object)
    {
        if (object)
            object->AddRef();
        T* old = m_object;
        m_object = object;
        if (old)
            old->Release();
        return *this;
    }
    qztPtr& operator=(const qztPtr& other) { return *this = other.m_object; }

    // Builds the last class of the override chain over T's record, runs its
    // creation step and holds it (count 1); releases what was held before.
    T* New()
    {
        T* object = static_cast<T*>(qzCreateFrom(T::StaticClass()));
        *this = object;
        return object;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }

private:
    T* m_object = nullptr;
};
