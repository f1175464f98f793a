// The language code and the recorded project path (see core_settings.h).
#include "runtime/script/natives/core_settings.h"

#include <atomic>
#include <mutex>

namespace {

// Both letters sit in one atomic value, so a reader never gets the first letter of one code with
// the second of another.
std::atomic<uint16_t> g_language{uint16_t('E' * 256 + 'N')};
std::mutex g_baseLock;
std::string g_baseDirectory;

} // namespace

uint16_t GetLanguage() { return g_language.load(); }

void SetLanguage(uint8_t first, uint8_t second) { g_language.store(uint16_t(first * 256 + second)); }

void RecordBaseDirectory(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_baseLock);
    g_baseDirectory = path;
}

std::string RecordedBaseDirectory()
{
    // The copy for the caller is made before the lock is released.
    std::lock_guard<std::mutex> hold(g_baseLock);
    return g_baseDirectory;
}
