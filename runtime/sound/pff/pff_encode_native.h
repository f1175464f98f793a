// The "_PFFEncode" native, a row of the "GameEngine" and "SceneCinematic"
// tables: a PFF video file encoded from a folder of frames and sound files.
#pragma once

class NATIVE_OBJECT;
class VM_THREAD;
struct SCRIPT_VALUE;

namespace pff_natives {

// (video [kind, frame folder], sounds [[codec, language, file] ...], unused,
// [output file, frames a second]): true written, false not; the native fails
// on a wrong argument and names a refused one in a line.
bool PFFEncode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace pff_natives
