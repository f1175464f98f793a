// The mixer lock (see mixer_lock.h).
#include "runtime/script/mixer_lock.h"

platform::CriticalSection& GetMixerLock()
{
    static platform::CriticalSection lock;
    return lock;
}
