// The level items' shared argument and answer helpers (see
// item_arguments.h).
#include "runtime/navigation/item_arguments.h"

#include <cstring>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/text/string16.h"

#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

// Turns script arguments into points, and writes points or user values back as results or stored
// copies. The readers answer false on unsuitable input; the writers answer true unconditionally.
bool ThreeNumbers(const SCRIPT_VALUE* arguments, qzsPoint3f& out)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (!arguments[axis].IsNumber())
            return false;
        out[axis] = arguments[axis].AsFloat();
    }
    return true;
}

bool ListPoint(const SCRIPT_VALUE& value, int32_t first, qzsPoint3f& out)
{
    float p[3];
    // Unlike in ThreeNumbers, a failure leaves out as it was, because it is written only once p is
    // complete.
    if (!ListToPoint3(value, p, first))
        return false;
    out = qzsPoint3f(p[0], p[1], p[2]);
    return true;
}

bool AnswerPoint(VM_THREAD* thread, const qzsPoint3f& point)
{
    LIST& out = core_natives::NewResultList(thread);
    for (int axis = 0; axis < 3; ++axis) {
        SCRIPT_VALUE item;
        item.SetFloat(point[axis]);
        out.AddLast(item);
    }
    return true;
}

bool StoreUserValue(SCRIPT_VALUE& slot, const SCRIPT_VALUE& value)
{
    // The old value goes before the copy is taken, so value must not refer to slot itself.
    slot.Clear();
    slot.AssignCopy(value);
    return true;
}

bool AnswerUserValue(VM_THREAD* thread, const SCRIPT_VALUE& value)
{
    thread->result.Clear();
    thread->result.AssignCopy(value);
    return true;
}

