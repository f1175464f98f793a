// The class registry; only start-up and shut-down change it, with the
// script lock held.
#include "runtime/script/objects/class_registration.h"

#include <cstring>
#include <vector>

namespace {

// Built on the first call, so it is usable whatever order static objects are set up in. It keeps
// the callers' pointers, not copies, so a record must outlive its registration.
std::vector<const CLASS_REGISTRATION*>& Registry()
{
    static std::vector<const CLASS_REGISTRATION*> registry;
    return registry;
}

} // namespace

void RegisterClass(const CLASS_REGISTRATION* registration)
{
    if (registration)
        Registry().push_back(registration);
}

const CLASS_REGISTRATION* FindClassRegistration(const char* name)
{
    if (!name)
        return nullptr;
    // strcmp needs a non-null name in every registered record.
    for (const CLASS_REGISTRATION* registration : Registry())
        if (std::strcmp(registration->name, name) == 0)
            return registration;
    return nullptr;
}

size_t GetClassRegistrationCount() { return Registry().size(); }

const CLASS_REGISTRATION* GetClassRegistrationAt(size_t index)
{
    return index < Registry().size() ? Registry()[index] : nullptr;
}

void FreeClassRegistry()
{
    Registry().clear();
    // clear() keeps the capacity; this asks for the storage back, and the vector stays usable for
    // later registrations.
    Registry().shrink_to_fit();
}
