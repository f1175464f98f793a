// What the files of the core natives share: the scripted object a native
// runs for and its printing, the reading of text and path arguments, and
// the building of results.
//
// What always holds: a native finds its owner through Owner (null when self
// is no scripted game object, so every use is checked); results are built
// in the calling thread's result value, which is a collector root, so a
// result that holds objects is safe across allocations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"

class IO_FILE;
class SCRIPTABLE;
class SCRIPT;
class VM_THREAD;

namespace core_natives {

// The scripted game object that owns the calling script, or null.
SCRIPTABLE* Owner(NATIVE_OBJECT* self);
// The owner's program, or null.
SCRIPT* OwnerScript(NATIVE_OBJECT* self);
// Passes 8-bit text to the print callback of the owner's script, or for an
// object no scripted object owns (a vector), of the program whose code runs
// the native; nothing happens without either.
void PrintFor(NATIVE_OBJECT* self, const char* text);
void PrintFormatFor(NATIVE_OBJECT* self, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text of a STRING argument, or null for any other type.
const STRING* TextArgument(const SCRIPT_VALUE& value);
// The text as the system's 8-bit characters: units below 256 as bytes,
// the others left out.
std::string Latin1Of(const STRING& text);
// Whether every unit of the text is an 8-bit character other than 0, so
// that its 8-bit form names exactly what the text says.
bool IsPathText(const STRING& text);
// A path argument: false for a wrong type. `usable` is false when the text
// cannot be a path (IsPathText), and such a path names nothing.
bool PathArgument(const SCRIPT_VALUE& value, std::string& path, bool& usable);

// Writes a file whole through a replacing stream (IO_FILE::CreateReplacing):
// the previous file stays as it was unless `write` and the commit both
// succeed. A failure prints `<native>: cannot write "<path>" (<reason>)`
// through PrintFor, the reason being the system's when it gave one. A
// path that is not usable is a failure without a file.
bool SaveReplacing(NATIVE_OBJECT* self, const char* native, const std::string& path, bool usable,
                   const std::function<bool(IO_FILE& file)>& write);

// The result value becomes a new empty text or list, owned by it.
STRING& NewResultText(VM_THREAD* thread);
LIST& NewResultList(VM_THREAD* thread);
void SetResultInteger(VM_THREAD* thread, int32_t value);
void SetResultBoolean(VM_THREAD* thread, bool value);
void SetResultFloat(VM_THREAD* thread, float value);

// Appending to a list under construction.
void AppendText(LIST& list, const char* utf8);
void AppendText(LIST& list, const STRING& text);
void AppendInteger(LIST& list, int32_t value);
void AppendBoolean(LIST& list, bool value);
// A new empty list as the last item; the reference stays valid while the
// outer list grows (lists live on the heap, only the item slots move).
LIST& AppendList(LIST& list);

// A function value that takes exactly one declared parameter (its count
// includes self).
bool TakesOneParameter(const SCRIPT_VALUE& function);

} // namespace core_natives
