// Natives of the "Scriptable" table whose code has not landed yet: each
// fails. A native's line leaves this file when its own file defines it.

#include "runtime/script/natives/core_natives.h"

namespace core_natives {


} // namespace core_natives
