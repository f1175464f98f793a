// See data_file_bytes.h.
#include "runtime/physics/data_file_bytes.h"

#include <new>

#include "runtime/base/files/io_file.h"
#include "runtime/script/natives/core_natives_support.h"

// Moves whole files between disk and a byte vector for script natives; the read gathers any
// failure into one reason, so all failures share the clearing and message at its end.
bool ReadDataFileBytes(NATIVE_OBJECT* self, const char* native, const std::string& name, std::vector<uint8_t>& out)
{
    out.clear();
    IO_FILE file(name.c_str(), false);
    const char* why = nullptr;
    if (!file.IsOpen()) {
        why = "cannot open";
    } else {
        // A file too large for memory becomes a failed read here instead of an exception crossing
        // the script call.
        try {
            out.resize(file.GetSize());
        } catch (const std::bad_alloc&) {
            why = "not enough memory for";
        }
        // An empty file skips the read and succeeds with no bytes.
        if (!why && !out.empty() && !file.ReadBytes(out.data(), uint32_t(out.size())))
            why = "cannot read";
    }
    if (!why)
        return true;
    // Drops the bytes already sized when the read itself failed.
    out.clear();
    core_natives::PrintFormatFor(self, "%s: %s \"%s\"\n", native, why, name.c_str());
    return false;
}

bool WriteDataFileBytes(NATIVE_OBJECT* self, const char* native, const std::string& name,
                        const std::vector<uint8_t>& bytes)
{
    return core_natives::SaveReplacing(self, native, name, true, [&](IO_FILE& out) {
        return out.WriteBlock(bytes.data(), uint32_t(bytes.size()));
    });
}
