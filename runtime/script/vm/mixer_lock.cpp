// The mixer lock (see mixer_lock.h).
#include "runtime/script/vm/mixer_lock.h"

platform::CriticalSection& GetMixerLock()
{
    static platform::CriticalSection lock;
    return lock;
}
