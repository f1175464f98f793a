// The shared support of the value natives (see value_native_support.h) and
// the registration of the five descriptors (value_natives.h).
#include "runtime/services/values/value_native_support.h"

#include <atomic>
#include <cstdio>

#include "runtime/services/values/value_natives.h"

namespace {

// Rows and columns of a matrix.
constexpr int32_t kMatrixIndexCount = 4;

std::atomic<VALUE_PRINT_HOOK> g_printHook{nullptr};
// The descriptors made so far, released together.
DESCRIPTOR_SLOTS g_valueDescriptors;

} // namespace

namespace value_natives {

void PrintMessage(const char* text)
{
    if (VALUE_PRINT_HOOK hook = g_printHook.load())
        hook(text);
}

bool IndexArgument(const SCRIPT_VALUE& value, const char* native, int32_t& out)
{
    if (!GetNumberArgument(value, out))
        return false;
    if (out >= 0 && out < kMatrixIndexCount)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s : index %i is not a row or column of a matrix (0 to 3)\n", native, out);
    PrintMessage(text);
    return false;
}

NATIVE_FUNCTION& StaticDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const ITEM_TYPE* fields,
                                  const char* name, NATIVE_OBJECT* (*create)())
{
    return g_valueDescriptors.Descriptor(slot, table, fields, name, create);
}

} // namespace value_natives

void SetValueClassPrintHook(VALUE_PRINT_HOOK hook) { g_printHook.store(hook); }

void AppendValueClassDescriptors(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&Point3Descriptor());
    natives.push_back(&Point2Descriptor());
    natives.push_back(&Matrix3x4Descriptor());
    natives.push_back(&QuaternionDescriptor());
    natives.push_back(&PlaneDescriptor());
}

void ReleaseValueClassDescriptors()
{
    g_valueDescriptors.Release();
}
