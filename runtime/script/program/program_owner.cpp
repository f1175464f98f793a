// SCRIPT::SaveOwner / LoadOwner (the owner object and the globals of a
// program in a save stream) and COMPILED::CompileLambda (functions compiled
// into a running program).
#include <cstring>
#include <string>

#include "runtime/base/files/io.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr uint32_t kOwnerClassNameSize = 260;
LAMBDA_COMPILER g_lambdaCompiler = nullptr;

}  // namespace

void SetLambdaCompiler(LAMBDA_COMPILER compiler) { g_lambdaCompiler = compiler; }

bool SCRIPT::SaveOwner(IO& io, FIRST_REFERENCE_LIST* saved)
{
    if (!owner)
        return false;
    const CLASS_REGISTRATION* registration = owner->GetClassRegistration();
    if (!registration || !registration->name)
        return false;
    const bool wrote = io.WriteString(registration->name);
    return owner->Save(io, saved) && wrote;
}

bool SCRIPT::LoadOwner(IO& io, VM_THREAD* thread)
{
    char className[kOwnerClassNameSize];
    if (!io.ReadString(className, sizeof className))
        return false;
    const CLASS_REGISTRATION* registration = FindClassRegistration(className);
    if (!registration || !registration->create) {
        NoteSaveFailure(std::string("the owner class \"") + className + "\" is unknown");
        return false;
    }
    NATIVE_OBJECT* made = registration->create();
    if (!made)
        return false;
    // Only a scripted object owns a process: its failed load is deleted
    // through the process. Any other class (a value the collector owns)
    // never becomes the owner, so nothing is left pointing at it once a
    // collection takes it.
    if (!ScriptableOwner(made)) {
        NoteSaveFailure(std::string("the class \"") + className + "\" cannot own a process");
        if (!registration->construct)
            delete made;
        return false;
    }
    owner = made;
    owner->RegisterNatives(natives);
    if (!Prepare())
        return false;
    NATIVE_OBJECT* loaded = owner->Load(io, thread);
    if (!loaded)
        return false;
    owner = loaded;
    // The descriptors bound to the object made first are made again, so
    // that they bind the loaded one.
    // (Descriptors without an object are shared by every program of the
    // class and only leave the list.)
    for (NATIVE_FUNCTION* descriptor : natives)
        if (descriptor && descriptor->self)
            delete descriptor;
    natives.clear();
    owner->RegisterNatives(natives);
    return true;
}

bool COMPILED::SaveOwner(IO& io, FIRST_REFERENCE_LIST* saved)
{
    const bool good = SCRIPT::SaveOwner(io, saved);
    return good && m_vm && m_vm->SaveGlobals(io, saved);
}

bool COMPILED::LoadOwner(IO& io, VM_THREAD* thread)
{
    return SCRIPT::LoadOwner(io, thread) && m_vm && m_vm->LoadGlobals(io, thread);
}

bool COMPILED::CompileLambda(const char* text, SCRIPT_VALUE* out)
{
    if (code.empty() || !text || !out || !g_lambdaCompiler)
        return false;
    std::vector<uint8_t> grown = code;
    IO_MEM description;
    if (!g_lambdaCompiler(*this, text, grown, description))
        return false;
    // What the compiler describes is checked as a compiled program is: the
    // new strings and functions must read whole, and every new function's
    // code must lie inside the grown code.
    uint32_t count = 0;
    std::vector<std::unique_ptr<STRING>> newStrings;
    if (!description.ReadULong(count) || count > kMaxStrings - strings.size())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto text16 = std::make_unique<STRING>();
        if (!text16->Load(description))
            return false;
        newStrings.push_back(std::move(text16));
    }
    std::vector<std::unique_ptr<FUNCTION>> newFunctions;
    if (!description.ReadULong(count) || count == 0 || count > kMaxFunctions - functions.size())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto function = std::make_unique<FUNCTION>();
        if (!function->Load(description) || function->codeStart == FUNCTION::kNoCode ||
            function->codeStart >= grown.size() || function->codeEnd > grown.size() ||
            function->codeEnd < function->codeStart)
            return false;
        newFunctions.push_back(std::move(function));
    }
    code = std::move(grown);
    PadCode();
    // The lambda is the first new function (the others are lambdas inside it).
    const size_t lambda = functions.size();
    for (auto& added : newStrings)
        strings.push_back(std::move(added));
    for (auto& function : newFunctions) {
        function->index = uint16_t(functions.size());
        function->owner = process;
        function->script = this;
        functions.push_back(std::move(function));
    }
    DropNameIndex();
    out->Clear();
    out->SetFunction(nullptr, functions[lambda].get());
    return true;
}
