// The check of the file and folder names natives take from scripts.
#include "runtime/services/names/native_file_names.h"

#include "runtime/base/files/data_name.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/natives/core_natives_support.h"

namespace {

// Every refusal below is reported here, so all messages share one form. DataNameArgument turns the
// script value into 8-bit text and hands it to IsAcceptedDataName, which tests for control
// characters, then the folder, then the length, and stops at the first failure.
void Refuse(const char* native, const std::string& why, const std::string& name)
{
    DebugPrint((std::string(native) + " : name refused (" + why + ") : " + ShownName(name) + "\n").c_str());
}

} // namespace

bool IsAcceptedDataName(const std::string& name, const char* native, size_t prefixLength, size_t limit)
{
    if (HasControlCharacter(name)) {
        Refuse(native, "a control character", name);
        return false;
    }
    if (!IsDataName(name.c_str())) {
        Refuse(native, "outside the data folder", name);
        return false;
    }
    // The prefix counts against the limit: with a limit of 100 and a prefix of 10, a name of 90
    // characters passes and one of 91 is refused.
    if (prefixLength + name.size() > limit) {
        // Both numbers are unsigned, so a prefix longer than the limit would wrap around when
        // subtracted; 0 is shown instead.
        Refuse(native, "longer than " + std::to_string(limit > prefixLength ? limit - prefixLength : 0) +
                           " characters",
               name);
        return false;
    }
    return true;
}

NAME_ARGUMENT DataNameArgument(const SCRIPT_VALUE& value, const char* native, size_t prefixLength, size_t limit,
                               std::string& name)
{
    bool usable = false;
    if (!core_natives::PathArgument(value, name, usable))
        return NAME_ARGUMENT::kWrongType;
    if (!usable) {
        // Units the 8-bit form would drop would join what is around them.
        Refuse(native, "not an 8-bit name", name);
        return NAME_ARGUMENT::kRefused;
    }
    return IsAcceptedDataName(name, native, prefixLength, limit) ? NAME_ARGUMENT::kGood : NAME_ARGUMENT::kRefused;
}
