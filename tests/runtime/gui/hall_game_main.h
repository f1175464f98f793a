// The main script of the small interface games the panel run tests play in
// zant: the renderer's native first (`_OldSchoolRenderer` or
// `_DirectxShaderRenderer`), then the scene "Hall" from
// EXTDatasScript/hall.logo at the first frame.
#pragma once

#include <string>

inline std::string HallGameMain(const std::string& renderer)
{
    return renderer + "\n"
           "_SetConstantTime true\n"
           "_SetScriptDirectory \"EXTDatasScript\"\n"
           "_SetRuntime true false 320 240\n"
           "set ticks 0\n"
           "to watch [\n"
           "  set ticks ticks + 1\n"
           "  if ticks = 1 [ _CreateScene \"Hall\" \"hall.logo\" ]\n"
           "]\n"
           "_SetOnFrame @watch\n";
}
