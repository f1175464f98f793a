// The traced scene members.
#include "tests/runtime/scene/scene_fakes.h"

#include <cstdio>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// One record serves the fakes of every base, so it cannot tell a character from a level.
CLASS_REGISTRATION g_traceRegistration = {nullptr, "TRACE_MEMBER", nullptr};

} // namespace

void TraceLine(const std::string& prefix, const std::string& name) { DebugPrint((prefix + " " + name).c_str()); }

// Four decimals, so 1/30 gives "0.0333". Expected traces should be built with this function too,
// so that both sides round alike.
std::string TimeText(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(seconds));
    return text;
}

template <class BASE>
CLASS_REGISTRATION* TRACE_SCRIPTED<BASE>::GetClassRegistration() const
{
    return &g_traceRegistration;
}

template <class BASE>
SCRIPT* TRACE_SCRIPTED<BASE>::LoadScript(const STRING& name)
{
    return EDITOR_LINK::Get()->LoadScriptSource(name, this->m_process);
}

// A null program from Restart counts as failure and is not run.
template <class BASE>
bool TRACE_SCRIPTED<BASE>::RunScript(const char* script)
{
    SCRIPT* program = this->Restart(STRING(script));
    return program && program->Run(MainVMThread);
}

// The template's members are defined in this file and not in the header, so a fake on a new base
// needs its own line here or it will not link.
template class TRACE_SCRIPTED<SCENE_CHARACTER>;
template class TRACE_SCRIPTED<SCENE_OBJECT>;
template class TRACE_SCRIPTED<SCENE_LEVEL>;
template class TRACE_SCRIPTED<SCRIPTABLE>;

bool TRACE_VIDEO::Update(float seconds)
{
    TraceLine("video " + name, TimeText(seconds));
    return true;
}

void TRACE_PHYSIC::Step(float seconds)
{
    PHYSIC_RECORDER::Step(seconds);
    TraceLine("step", TimeText(seconds));
}
