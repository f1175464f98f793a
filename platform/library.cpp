// Dynamic libraries over dlopen, found by absolute path only.
//
// A library is looked for in two folders fixed at build time by where the
// program and the engine library sit, and opened by its absolute path, so the
// dynamic loader never searches: not the current directory, not
// LD_LIBRARY_PATH, not a data folder. A library named by a path (script
// plug-ins) is opened by exactly that path, made explicit when relative.
// Libraries of the system (FFmpeg's, CUPS's) opened when first needed are
// named by their file name alone and found as the program's own linked
// libraries are. The last failure's text is kept per thread, as dlerror
// keeps it.
#include "platform/library.h"

#include "platform/files.h"

#include <climits>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct Library {
    void* handle;
};

namespace {

thread_local std::string t_lastError;

std::string LeadingFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FindProgramFolder()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return std::string();
    buffer.resize(static_cast<size_t>(length));
    return LeadingFolder(buffer);
}

std::string FindEngineFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&FindEngineFolder), &info) || !info.dli_fname)
        return std::string();
    // The loader may have recorded a relative name; make it absolute while the
    // current directory is most likely still the one it was loaded from.
    char* absolute = realpath(info.dli_fname, nullptr);
    if (!absolute)
        return std::string();
    std::string folder = LeadingFolder(absolute);
    std::free(absolute);
    return folder;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DlErrorText(const char* fallback)
{
    const char* text = dlerror();
    return text ? std::string(text) : std::string(fallback);
}

// Taken when the engine library is loaded, before the program can change the
// current directory.
const bool s_foldersKnown = (ProgramFolder(), EngineFolder(), true);

} // namespace

std::string SharedLibraryFileName(const char* systemName)
{
    std::string name = Latin1ToUtf8(systemName);
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    if (name.size() >= 4) {
        const std::string extension = name.substr(name.size() - 4);
        if (extension[0] == '.' && (extension[1] | 0x20) == 'd' && (extension[2] | 0x20) == 'l'
            && (extension[3] | 0x20) == 'l')
            name.resize(name.size() - 4);
    }
    if (name.empty())
        return std::string();
    return "lib" + name + ".so";
}

std::string ProgramFolder()
{
    static const std::string folder = FindProgramFolder();
    return folder;
}

std::string EngineFolder()
{
    static const std::string folder = FindEngineFolder();
    return folder;
}

Library* LoadLibrary(const char* systemName)
{
    (void)s_foldersKnown;
    const std::string file = SharedLibraryFileName(systemName);
    if (file.empty()) {
        t_lastError = "no library name";
        return nullptr;
    }
    const std::string programFolder = ProgramFolder();
    const std::string engineFolder = EngineFolder();
    std::string error = file + ": not found beside the program or the engine library";
    const std::string folders[2] = {programFolder,
                                    engineFolder == programFolder ? std::string() : engineFolder};
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/" + file;
        if (!IsRegularFile(path))
            continue;
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return new Library{handle};
        error = DlErrorText("cannot load the library");
    }
    t_lastError = error;
    return nullptr;
}

Library* LoadLibraryAt(const char* systemPath)
{
    std::string path = systemPath ? ResolvePath(systemPath) : std::string();
    if (path.empty()) {
        t_lastError = "no library path";
        return nullptr;
    }
    // dlopen searches the loader's folders for a name without "/".
    if (path.find('/') == std::string::npos)
        path = "./" + path;
    if (!IsRegularFile(path)) {
        t_lastError = path + ": no such file";
        return nullptr;
    }
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return new Library{handle};
    t_lastError = DlErrorText("cannot load the library");
    return nullptr;
}

Library* LoadSystemLibrary(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    if (name.empty() || name.find('/') != std::string::npos) {
        t_lastError = "not a library name: " + name;
        return nullptr;
    }
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
        return new Library{handle};
    t_lastError = DlErrorText("cannot load the library");
    return nullptr;
}

SystemLibraries::~SystemLibraries()
{
    for (Library* library : libraries)
        UnloadLibrary(library);
}

bool SystemLibraries::Open(std::initializer_list<const char*> fileNames, std::string& failure)
{
    for (const char* fileName : fileNames) {
        Library* library = LoadSystemLibrary(fileName);
        if (!library) {
            failure = LastLibraryError();
            return false;
        }
        libraries.push_back(library);
    }
    return true;
}

void* SystemLibraries::Find(const char* name) const
{
    for (Library* library : libraries)
        if (void* address = FindExport(library, name))
            return address;
    return nullptr;
}

void* FindExport(Library* library, const char* name)
{
    if (!library || !name) {
        t_lastError = "no library or no export name";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library->handle, name);
    if (!address)
        t_lastError = DlErrorText("export is null");
    return address;
}

void UnloadLibrary(Library* library)
{
    if (!library)
        return;
    if (dlclose(library->handle) != 0)
        t_lastError = DlErrorText("cannot unload the library");
    delete library;
}

std::string LastLibraryError() { return t_lastError; }

} // namespace platform
