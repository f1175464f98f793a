// Dynamic libraries loaded by the system's own names, or by a path.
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
// Opens the library at a path its caller gives (a path of the system:
// Latin-1, "\" or "/" separators, each component matched
// case-insensitively where it does not exist as written). A relative path
// is taken from the current directory and a bare file name as one in the
// current directory: the dynamic loader never searches for it. Null when
// no such file exists or it fails to load.
Library* LoadLibraryAt(const char* systemPath);
// Null when the library has no such export.
void* FindExport(Library* library, const char* name);
void UnloadLibrary(Library* library);
// The loader's last error text, for log lines.
std::string LastLibraryError();

} // namespace platform
