// The script-pad test fixture.
#include "tests/runtime/services/input/pad_fixture.h"

#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/input_links.h"
#include "runtime/services/input/script_control.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/values/list.h"

// Backs script-pad tests with a fixture that compiles and runs scripts against real pads. Natives
// and link callbacks are plain functions without a fixture argument, so they reach the running
// test through the static pointer here, which is valid only between SetUp and TearDown. Pads sit
// in indexed holders shared by the C++ helpers, the probe natives and the simulated engine list.
PadTest* PadTest::current = nullptr;

namespace {

bool ProbePad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index) || index < 0 || size_t(index) >= PadTest::current->m_pads.size())
        return false;
    thread->result.Clear();
    thread->result.SetObject(PadTest::current->m_pads[size_t(index)]->value.GetObject());
    return true;
}

bool ProbeVirtualPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    PAD* pad = NewScriptDrivenPad(*arguments[0].GetList());
    if (!pad)
        return false;
    PadTest::current->HoldObject(pad);
    thread->result.Clear();
    thread->result.SetObject(pad);
    return true;
}

bool ProbeTick(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t button;
    if (!GetNumberArgument(arguments[0], button) || !IsPadButton(button))
        return false;
    ++PadTest::current->ticks[size_t(button)];
    thread->result.Clear();
    return true;
}

constexpr uint32_t N = TYPE_NONE;
const NATIVE_ROW kProbeRows[] = {
    {"_Pad", 1, {TYPE_NUMERIC, N, N, N}, TYPE_OBJECT, ProbePad, "Test.", "PadControl"},
    {"_VirtualPad", 1, {TYPE_LIST, N, N, N}, TYPE_OBJECT, ProbeVirtualPad, "Test.", "PadControl"},
    {"_Tick", 1, {TYPE_NUMERIC, N, N, N}, N, ProbeTick, "Test.", ""},
    NATIVE_ROW_END,
};

// Walks the holders from m_engineFirst: null asks for the first pad, otherwise the pad following
// the given one. With three held pads and m_engineFirst 1, null gives pad 1, pad 1 gives pad 2,
// and pad 2 gives null. The default size_t(-1) makes the list empty.
PAD* NextEnginePad(PAD* after)
{
    PadTest* test = PadTest::current;
    bool passed = after == nullptr;
    for (size_t i = test->m_engineFirst; i < test->m_pads.size(); ++i) {
        PAD* pad = static_cast<PAD*>(test->m_pads[i]->value.GetObject());
        if (!pad)
            continue;
        if (passed)
            return pad;
        passed = pad == after;
    }
    return nullptr;
}

void CaptureDebug(const char* text) { PadTest::current->debug += text; }

} // namespace

void PadTest::SetUp()
{
    CompilerTest::SetUp();
    current = this;
    FAKE_CONTROLLER::destroyed = 0;
    INPUT_LINKS links;
    links.nextEnginePad = NextEnginePad;
    links.debugPrint = CaptureDebug;
    SetInputLinks(&links);
    m_probeSelf = NewInArena<HOLDER>();
    m_probe = std::make_unique<NATIVE_FUNCTION>(kProbeRows, nullptr, "Probe", nullptr, 0);
    m_probe->self = m_probeSelf;
}

void PadTest::TearDown()
{
    // The program's list holds a raw pointer to m_probe, so it is emptied before m_probe is
    // destroyed.
    if (program)
        program->natives.clear();
    m_pads.clear();
    m_probe.reset();
    CompilerTest::TearDown();
    SetInputLinks(nullptr);
    CONTROL_MANAGER::Get().Release();
    // Cleared only after the links are unset, because the callbacks dereference it unchecked.
    current = nullptr;
}

size_t PadTest::HoldObject(NATIVE_OBJECT* object)
{
    // Each holder is allocated separately, so its address stays put when the vector grows.
    auto held = std::make_unique<FIRST_REFERENCE_DATA>();
    held->value.SetObject(object);
    m_pads.push_back(std::move(held));
    return m_pads.size() - 1;
}

size_t PadTest::NewPad(CONTROL_PAD_I* controller, bool owned)
{
    PAD* pad = PAD::Create();
    EXPECT_NE(pad, nullptr);
    const size_t index = HoldObject(pad);
    if (controller)
        pad->SetController(controller, owned);
    return index;
}

// Reads the holder afresh; call it again after a collection instead of keeping the pointer.
PAD* PadTest::Pad(size_t index) { return static_cast<PAD*>(m_pads[index]->value.GetObject()); }

void PadTest::SetEnginePadsFrom(size_t first) { m_engineFirst = first; }

void PadTest::DropPad(size_t index)
{
    SCRIPT_LOCKED locked;
    m_pads[index]->value.Clear();
    // The emptied slot stays in the vector, so later indices keep their meaning and NextEnginePad
    // skips it.
    m_pads[index]->value.SetObject(nullptr);
}

void PadTest::Collect()
{
    SCRIPT_LOCKED locked;
    Manager().Collect();
}

bool PadTest::Run(const std::string& source)
{
    if (program)
        program->natives.clear();
    // Only the output starts afresh; debug and ticks add up over several runs in one test.
    output.clear();
    program = Make(source);
    if (!program)
        return false;
    program->natives.push_back(&PadDescriptor());
    program->natives.push_back(m_probe.get());
    return program->Prepare() && program->Run(&Main());
}
