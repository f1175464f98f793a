// VM::SaveGlobals and VM::LoadGlobals: the globals of a program in a save
// stream, each tagged 'GBL_' with its name, closed by 'END_'.
//
// A value being loaded may allocate and so collect: it is read into a root
// and only then moved into its global.
#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm.h"

namespace {

constexpr uint32_t kTagGlobal = MakeTag('G', 'B', 'L', '_');

}  // namespace

bool VM::SaveGlobals(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = true;
    for (uint32_t i = 0; i < globalCount; ++i) {
        good = io.WriteULong(kTagGlobal) && good;
        good = io.WriteString(globals[i].name) && good;
        good = globals[i].value.Save(io, saved) && good;
    }
    good = io.WriteULong(kTagEnd) && good;
    return good;
}

bool VM::LoadGlobals(IO& io, VM_THREAD* thread)
{
    uint32_t tag = 0;
    if (!io.ReadULong(tag))
        return false;
    for (;;) {
        if (tag == kTagEnd)
            return true;
        if (tag != kTagGlobal)
            return false;
        char name[kGlobalNameSize];
        if (!io.ReadString(name, sizeof name))
            return false;
        FIRST_REFERENCE_DATA loaded;
        if (!loaded.value.Load(io, thread))
            return false;
        for (uint32_t i = 0; i < globalCount; ++i) {
            if (std::strcmp(globals[i].name, name) == 0) {
                globals[i].value.Clear();
                globals[i].value.MoveFrom(loaded.value);
                break;
            }
        }
        if (!io.ReadULong(tag))
            return false;
    }
}
