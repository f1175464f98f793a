// Dynamic libraries loaded by the system's own names, or by a path.
//
// Callers name libraries as the system does ("Quellin.dll", "Tethra.Dll").
// The loader maps such a name to the shared library file of this platform
// (lib<Base>.so) and looks for it by absolute path only, in the folder of the
// running program and in the folder of the engine library: never in the data
// root or the current directory, so a data folder cannot carry code that runs.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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
// A library of the system, one a program could have been linked to
// (FFmpeg's, CUPS's), by its file name with its major version
// ("libcups.so.2"): found where the dynamic loader finds the libraries
// programs are linked to, never by a path. Null when the name holds a "/",
// or the library is not installed or fails to load.
Library* LoadSystemLibrary(const char* fileName);
// Null when the library has no such export.
void* FindExport(Library* library, const char* name);
void UnloadLibrary(Library* library);
// The loader's last error text, for log lines.
std::string LastLibraryError();

// Libraries of the system opened together when first needed, for one
// family of entry points (FFmpeg's five libraries, CUPS's one) that a
// table of calls looks up by name. Released with the family: a table that
// points into them keeps its family for the life of the program.
struct SystemLibraries {
    SystemLibraries() = default;
    SystemLibraries(const SystemLibraries&) = delete;
    SystemLibraries& operator=(const SystemLibraries&) = delete;
    ~SystemLibraries();
    // False, with the loader's error in `failure`, when one does not load.
    bool Open(std::initializer_list<const char*> fileNames, std::string& failure);
    // The entry point from the first library that exports it; null when
    // none does.
    void* Find(const char* name) const;

    std::vector<Library*> libraries;
};

} // namespace platform

// The file name of a system library of a major version from its headers:
// ZANT_SYSTEM_LIBRARY("libcups", CUPS_VERSION_MAJOR) is "libcups.so.2".
#define ZANT_SYSTEM_LIBRARY(base, major) base ".so." ZANT_SYSTEM_LIBRARY_TEXT(major)
#define ZANT_SYSTEM_LIBRARY_TEXT(major) #major

// Inside a function filling a table of calls (a struct with `failure` and
// one member per entry point, named as the entry point): looks `name` up
// in `libraries`, or sets the failure and returns.
#define ZANT_LOOK_UP_CALL(libraries, calls, name)                                                                     \
    calls.name = reinterpret_cast<decltype(calls.name)>(libraries.Find(#name));                                       \
    if (!calls.name) {                                                                                                \
        calls.failure = "no entry point " #name;                                                                      \
        return;                                                                                                       \
    }
