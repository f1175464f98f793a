// qztPtr<T>: one counted reference to an engine object (null allowed).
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
