// The profiler's reports: PROFILER::WriteLine, the timing report of a
// scripted object (SCRIPTABLE::DumpProfile), its reset
// (SCRIPTABLE::ResetProfile) and the native "_GetFunctionBenchmarks".
//
// What always holds: every piece of a report is written with
// IO::WriteString, so each is followed by its 0 byte; functions and
// methods that never ran are left out of a report; the counter frequency
// is asked for when a report is made, never cached.
#include "runtime/script/vm/profiler.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/text_format.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The object's name in a report: 8-bit text of at most this many bytes.
constexpr uint32_t kNameBufferSize = 1024;

using text_format::Format;

// 8-bit text (function names) as UTF-8.
void AppendLatin1(STRING& out, const char* text)
{
    // Each byte goes through unsigned char before it is widened, so that bytes from 0x80 up keep
    // their value where char is signed: 0xE9 becomes the unit 0x00E9, not 0xFFE9.
    for (; *text; ++text) {
        const char16_t unit = char16_t(static_cast<unsigned char>(*text));
        out.AppendUnits(&unit, 1);
    }
}

bool Write(IO& io, const std::string& text) { return io.WriteString(text.c_str()); }

// The own methods of a class: from the first method after the inherited
// ones up to its method count.
template <class VISIT>
void ForEachOwnMethod(const SCRIPT_CLASS& scriptClass, VISIT visit)
{
    for (const std::unique_ptr<FUNCTION>& method : scriptClass.ownMethods)
        visit(*method);
}

}  // namespace

// Now tests only the counter and CounterFrequency only the frequency, so the two must be given, or
// nulled, together: otherwise ticks of one clock are divided by the frequency of the other. Totals
// gathered before a change of clock are not converted; reset the profilers to get meaningful
// seconds.
void PROFILER::SetCounter(COUNTER counter, COUNTER frequency)
{
    s_counter = counter;
    s_frequency = frequency;
}

double PROFILER::GetTotalSeconds() const
{
    const int64_t frequency = CounterFrequency();
    // A frequency of zero or less gives 0.0 instead of a division by zero. With 3000 ticks at a
    // frequency of 1000 the result is 3.0.
    return frequency > 0 ? double(total) / double(frequency) : 0.0;
}

// StartAt counts a call at its beginning while StopAt adds its ticks at its end, so a call still
// under way lowers this average until it returns.
double PROFILER::GetSecondsPerCall() const { return calls ? GetTotalSeconds() / double(calls) : 0.0; }

bool PROFILER::WriteLine(IO& io, const PROFILER& profiler)
{
    STRING text;
    if (const FUNCTION* function = profiler.owner) {
        if (function->owner)
            text.Append(function->owner->GetName());
        text.AppendUtf8(".");
        AppendLatin1(text, function->GetName());
    } else {
        text.AppendUtf8("UNKNOWN.");
    }
    // The leading space parts the figures from the name. Four calls taking 2 seconds in all give "
    // 0.500000 4 2.000000"; no calls and no ticks give " 0 0 0.000000".
    std::string figures = " ";
    figures += profiler.calls ? Format("%f", profiler.GetSecondsPerCall()) : std::string("0");
    figures += Format(" %i %f", int32_t(profiler.calls), profiler.GetTotalSeconds());
    text.AppendUtf8(figures.c_str());
    const std::unique_ptr<char[]> utf8 = text.ToUtf8();
    bool good = io.WriteString(utf8.get());
    // The write stands before `&& good` so that the line end still goes out when the text before
    // it failed.
    good = io.WriteString("\r\n") && good;
    return good;
}

void SCRIPTABLE::DumpProfile(IO* io)
{
    if (!io || !m_process || !m_process->program)
        return;
    SCRIPT& program = *m_process->program;
    char name[kNameBufferSize];
    m_name.ToAnsi(name, sizeof name);
    io->WriteString(name);
    // The number is printed signed, so one with bit 31 set shows as negative: 0x80000005 appears
    // as -2147483643.
    Write(*io, Format(" - %i\r\n", int32_t(m_process->number)));
    PROFILER::WriteLine(*io, m_profiler);

    io->WriteString("\tSCRIPT_FUNCS :\r\n");
    for (const std::unique_ptr<FUNCTION>& function : program.functions) {
        const PROFILER& profiler = function->profiler;
        if (profiler.calls == 0)
            continue;
        Write(*io, Format("\t\t%s : %f (totaltime : %f, nb call : %i)\r\n", function->GetName(),
                          profiler.GetSecondsPerCall(), profiler.GetTotalSeconds(), int32_t(profiler.calls)));
    }

    io->WriteString("\tSCRIPT_METHODS :\r\n");
    for (const std::unique_ptr<SCRIPT_CLASS>& scriptClass : program.classes) {
        // The class line comes before its method lines but carries their sum, hence two passes
        // over the methods. The flag is kept apart from the sum because a method can have run and
        // still have gathered 0 ticks. Inherited methods are not part of this sum.
        bool anyCalled = false;
        double classSeconds = 0.0;
        ForEachOwnMethod(*scriptClass, [&](FUNCTION& method) {
            if (method.profiler.calls != 0) {
                anyCalled = true;
                classSeconds += method.profiler.GetTotalSeconds();
            }
        });
        if (!anyCalled)
            continue;
        Write(*io, Format("\t\t%s : %f\r\n", scriptClass->name, classSeconds));
        ForEachOwnMethod(*scriptClass, [&](FUNCTION& method) {
            const PROFILER& profiler = method.profiler;
            if (profiler.calls == 0)
                return;
            Write(*io, Format("\t\t\t%s.%s : %f (totaltime : %f, nb call : %i)\r\n", scriptClass->name,
                              method.GetName(), profiler.GetSecondsPerCall(), profiler.GetTotalSeconds(),
                              int32_t(profiler.calls)));
        });
    }
}

// Without a process or program nothing is reset, the object's own profiler included. Reset leaves
// `start` alone, so a call under way during the reset still adds its whole duration when it stops,
// with a call count of 0 until the next start.
void SCRIPTABLE::ResetProfile()
{
    if (!m_process || !m_process->program)
        return;
    SCRIPT& program = *m_process->program;
    m_profiler.Reset();
    for (const std::unique_ptr<FUNCTION>& function : program.functions)
        function->profiler.Reset();
    for (const std::unique_ptr<SCRIPT_CLASS>& scriptClass : program.classes) {
        // Entries here can be null, unlike the own methods below. Reaching the same method through
        // several classes does no harm, since a reset only sets zeros.
        for (FUNCTION* method : scriptClass->inheritedMethods)
            if (method)
                method->profiler.Reset();
        for (const std::unique_ptr<FUNCTION>& method : scriptClass->ownMethods)
            method->profiler.Reset();
    }
}

namespace core_natives {

// Answers a list of two items, the call count and then the total seconds (not seconds per call).
// An argument that is no function, or a null one, gives an empty list and still succeeds, so a
// script has to check the length.
bool GetFunctionBenchmarks(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    LIST figures;
    const SCRIPT_VALUE& argument = arguments[0];
    if (argument.type == TYPE_FUNCTION && argument.GetFunction()) {
        const PROFILER& profiler = argument.GetFunction()->profiler;
        SCRIPT_VALUE item;
        item.SetInteger(int32_t(profiler.calls));
        figures.AddLast(item);
        item.Clear();
        item.SetFloat(float(profiler.GetTotalSeconds()));
        figures.AddLast(item);
    }
    thread->result.Clear();
    // `figures` ends with this call, so the result must hold a list of its own and not refer to
    // the local one.
    thread->result.SetListCopy(&figures);
    return true;
}

}  // namespace core_natives
