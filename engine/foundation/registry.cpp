// The class registry (registry.h): the core records in id order
// (core_classes.inc), registration and creation by id.
//
// What always holds:
// - an id's index in its library is the id without the library byte, except
//   the torvalo ids 0x400-0x406, which sit right after the 102 core ids;
// - RegisterCore registers a core parent before its child, so
//   qzBuildDependency finds every core parent's record;
// - qzFinalClass stops after as many steps as there are records, so a looped
//   override chain ends.
#include "engine/foundation/registry.h"

#include "engine/foundation/gfx.h"

#include "engine/foundation/reference.h"

#define QZ_CORE_CLASS(Name, classId) extern qzsClassInfo qzClassRecord_##Name;
#include "engine/foundation/core_classes.inc"
QZ_CORE_CLASS(File, 0x01000000)
QZ_CORE_CLASS(Timer, 0x01000001)
#undef QZ_CORE_CLASS

namespace {

qzsClassInfo* const kCoreRecords[] = {
#define QZ_CORE_CLASS(Name, classId) &qzClassRecord_##Name,
#include "engine/foundation/core_classes.inc"
#undef QZ_CORE_CLASS
};
static_assert(sizeof(kCoreRecords) / sizeof(kCoreRecords[0]) == qzCORE_CLASS_COUNT + qzTORVALO_CLASS_COUNT,
              "the core library holds ids 0-101 and 0x400-0x406");

// Index of an id inside its library (see the id layout in registry.h).
int32_t IndexOf(uint32_t id)
{
    const uint32_t index = id & 0x00FFFFFFu;
    return (index & qzTORVALO_FIRST_ID) ? int32_t(index) - 922 : int32_t(index);
}

void Register(qztArray<qzsClassInfo*>& library, qzsClassInfo* record)
{
    qzsCore& core = qzGetCore();
    core.classes.add(record);
    library.set(IndexOf(record->id), record);
    qzBuildDependency(record);
}

bool IsRegistered(const qzsClassInfo* record)
{
    const qzsCore& core = qzGetCore();
    for (int32_t i = 0; i < core.classes.size(); ++i)
        if (core.classes[i] == record)
            return true;
    return false;
}

// Parents first: a core parent that is not in the class list yet is
// registered before its child (66 before 6, 47 before 17, ...).
void RegisterCore(qztArray<qzsClassInfo*>& library, qzsClassInfo* record)
{
    if (IsRegistered(record))
        return;
    for (int32_t i = 0; i < record->parentCount; ++i) {
        const uint32_t parent = record->parents[i].id;
        if (parent >> 24 != qzLIBRARY_CORE)
            continue;
        const int32_t index = IndexOf(parent);
        if (index >= 0 && index < qzCORE_CLASS_COUNT + qzTORVALO_CLASS_COUNT && kCoreRecords[index]->id == parent)
            RegisterCore(library, kCoreRecords[index]);
    }
    Register(library, record);
}

qzsClassInfo* FindIn(const qztArray<qzsClassInfo*>& list, uint32_t id)
{
    for (int32_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->id == id)
            return list[i];
    return nullptr;
}

} // namespace

qzsCore::~qzsCore()
{
    qzAssignLog(nullptr);
}

qzsCore& qzGetCore()
{
    static qzsCore core;
    return core;
}

qzcReference* qzAbstractCreate() { return nullptr; }

qzEcode qzInitSDK(qzcLog* log)
{
    qzAssignLog(log);
    qzsCore& core = qzGetCore();
    if (core.libraries.size() != 0) {
        qzLogError("qzInitSDK -> already initialized\n");
        return qzFAIL;
    }
    for (int i = 0; i < 3; ++i)
        core.libraries.next();
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_CORE];
    library.prepareCount(qzCORE_CLASS_COUNT);
    for (int32_t i = 0; i < qzCORE_CLASS_COUNT; ++i)
        library[i] = nullptr;
    for (int32_t i = 0; i < qzCORE_CLASS_COUNT; ++i)
        RegisterCore(library, kCoreRecords[i]);
    for (int32_t i = 0; i < qzTORVALO_CLASS_COUNT; ++i)
        RegisterCore(library, kCoreRecords[qzCORE_CLASS_COUNT + i]);
    return qzInitWin32SDK();
}

qzEcode qzInitWin32SDK()
{
    qzsCore& core = qzGetCore();
    if (core.libraries.size() < 2) {
        qzLogError("qzInitWin32SDK -> not enough libs\n");
        return qzFAIL;
    }
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_PLATFORM];
    library.prepareCount(2);
    library[0] = library[1] = nullptr;
    Register(library, &qzClassRecord_File);
    Register(library, &qzClassRecord_Timer);
    return qzOK;
}

void qzReleaseSDK()
{
    // Objects kept for a frame that will never be drawn (no renderer ran).
    qzcGfx::ReleaseAllTrash();
    qzAssignLog(nullptr);
    qzsCore& core = qzGetCore();
    core.libraries.free();
    core.userClasses.free();
    core.classes.free();
}

void qzBuildDependency(qzsClassInfo* record)
{
    const qzsCore& core = qzGetCore();
    for (int32_t i = 0; i < record->parentCount; ++i)
        if (qzsClassInfo* parent = FindIn(core.classes, record->parents[i].id))
            record->parents[i].record = parent;
}

qzsClassInfo* qzFindClass(uint32_t id)
{
    const qzsCore& core = qzGetCore();
    const uint32_t library = id >> 24;
    if (library == qzLIBRARY_USER)
        return FindIn(core.userClasses, id);
    if (int32_t(library) >= core.libraries.size())
        return nullptr;
    const qztArray<qzsClassInfo*>& records = core.libraries[int32_t(library)];
    const int32_t index = IndexOf(id);
    if (index < 0 || index >= records.size() || !records[index] || records[index]->id != id)
        return nullptr;
    return records[index];
}

qzsClassInfo* qzFinalClass(qzsClassInfo* record)
{
    // A chain longer than every registered record has a loop.
    int32_t steps = qzGetCore().classes.size() + qzGetCore().userClasses.size() + 1;
    while (record && record->overrideLink && steps-- > 0)
        record = record->overrideLink;
    return record;
}

qzcReference* qzCreateFrom(qzsClassInfo* record)
{
    record = qzFinalClass(record);
    if (!record || !record->create)
        return nullptr;
    qzcReference* object = record->create();
    if (object)
        object->_private_create_();
    return object;
}

qzcReference* qzCreate(uint32_t id) { return qzCreateFrom(qzFindClass(id)); }

qzEcode qzRegisterUserClass(qzsClassInfo* record)
{
    qzsCore& core = qzGetCore();
    if (!record || FindIn(core.userClasses, record->id))
        return qzFAIL;
    core.userClasses.add(record);
    for (int32_t i = 0; i < record->parentCount; ++i) {
        const uint32_t parent = record->parents[i].id;
        if (qzsClassInfo* user = FindIn(core.userClasses, parent))
            record->parents[i].record = user;
        else if (qzsClassInfo* engine = FindIn(core.classes, parent))
            record->parents[i].record = engine;
    }
    return qzOK;
}

void qzUnregisterUserClass(qzsClassInfo* record)
{
    qztArray<qzsClassInfo*>& users = qzGetCore().userClasses;
    users.remove(record);
}

int qzIsKindOf(const qzsClassInfo* record, uint32_t id)
{
    if (!record)
        return 0;
    if (record->id == id)
        return 1;
    for (int32_t i = 0; i < record->parentCount; ++i)
        if (qzIsKindOf(record->parents[i].record, id))
            return 1;
    return 0;
}
