// Dynamic libraries loaded by the system's own names.
//
// Callers name libraries as the system does ("Quellin.dll", "Tethra.Dll").
// The loader maps such a name to the shared library file of this platform
// (lib<Base>.so) and looks for it by absolute path only, in the folder of the
// running program and in the folder of the engine library: never in the data
// root or the current directory, so a data folder cannot carry code that runs.
#pragma once

#include <string>

namespace platform {

struct Library;

// "Quellin.dll" -> "libQuellin.so": the extension is dropped whatever its
// case, a folder part is dropped, "lib" and ".so" are added.
std::string SharedLibraryFileName(const char* systemName);

// The folders searched, in order: the program's folder, then the engine
// library's folder (once when they are the same).
std::string ProgramFolder();
std::string EngineFolder();

// Null when no such library exists in those folders or it fails to load.
Library* LoadLibrary(const char* systemName);
// Null when the library has no such export.
void* FindExport(Library* library, const char* name);
void UnloadLibrary(Library* library);
// The loader's last error text, for log lines.
std::string LastLibraryError();

} // namespace platform
