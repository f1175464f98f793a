// The memory that texts (STRING) and script lists (LIST) hold outside the
// collected arena, and the one limit on it that a game folder can set
// (game_settings.h; 1 GB by default): a script that builds texts or lists
// without end meets a run-time error ("script memory full") instead of
// taking the machine's memory and dying of it.
//
// What always holds: GetHeld() is the sum of the bytes taken and not given
// back; Take refuses a growth that would pass the limit (it then takes
// nothing and throws FULL, a std::bad_alloc, which the script run loop
// turns into the failure of the instruction or native that grew); the
// counters are atomic, so any thread may take and give.
//
// Long copies of texts and lists look for an interrupt as they go and stop
// by throwing COPY_STOPPED, which the run loop turns into the failure of
// the instruction, as an interrupt stops a running script.
#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace held_memory {

// The limit when the game folder sets none: far more than a game's texts
// and lists need, far less than a machine of the specified kind has.
constexpr uint64_t kDefaultLimit = 1ull << 30;

// Thrown by Take past the limit.
class FULL : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "script memory full"; }
};

// Thrown by a long copy when scripts must stop.
struct COPY_STOPPED {};

void SetLimit(uint64_t bytes);
uint64_t GetLimit();
uint64_t GetHeld();

// Takes `bytes` more; throws FULL (taking nothing) past the limit.
void Take(uint64_t bytes);
void Give(uint64_t bytes);

// Throws COPY_STOPPED when scripts must stop (an interrupt arrived); long
// copies call it every kCopyStep items.
constexpr uint32_t kCopyStep = 4096;
void StopIfInterrupted();

// "script memory full: texts and lists hold N of M bytes\n".
std::string FullText();

} // namespace held_memory
