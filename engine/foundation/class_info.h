// Class records: one static record per engine class, the unit of
// registration and of creation by class id.
//
// A class declares itself with QZ_CLASS inside its body and defines its record
// with QZ_DEFINE_CLASS (or QZ_DEFINE_ABSTRACT_CLASS) in its source file. The
// record is the global qzClassRecord_<Name>, where Name is the class name
// without the engine prefix; the core library lists them by that name.
#pragma once

#include "engine/foundation/types.h"

class qzcReference;
struct qzsClassInfo;

struct qzsParentInfo {
    uint32_t id;
    qzsClassInfo* record = nullptr;  // filled by qzBuildDependency at registration
};

struct qzsClassInfo {
    uint32_t id;
    int32_t parentCount;
    qzsParentInfo* parents;
    const char* name;
    qzcReference* (*create)();  // answers null for an abstract class
    qzsClassInfo* overrideLink; // the class that replaces this one in creation
};

// Ids of the core and platform classes, by record name: qzCLASS_Node is 6.
enum qzClassId : uint32_t {
#define QZ_CORE_CLASS(Name, classId) qzCLASS_##Name = classId,
#include "engine/foundation/core_classes.inc"
#undef QZ_CORE_CLASS
    qzCLASS_File = 0x01000000u,
    qzCLASS_Timer = 0x01000001u,
};

// The create function of every abstract class.
HALVEK_API qzcReference* qzAbstractCreate();

#define QZ_CLASS(T)                                                                  \
public:                                                                              \
    static qzsClassInfo* StaticClass();                                              \
    qzsClassInfo* Class() const override;                                            \
    static qzcReference* _private_new_();

// The parent list is given as braced {id} entries: QZ_DEFINE_CLASS(qzcNode,
// Node, 6, {66}); a class with two bases lists both.
#define QZ_DEFINE_CLASS_RECORD(T, Name, classId, create, ...)                         \
    static qzsParentInfo qzParents_##Name[] = {__VA_ARGS__};                         \
    HALVEK_API qzsClassInfo qzClassRecord_##Name = {                                 \
        classId, int32_t(sizeof(qzParents_##Name) / sizeof(qzsParentInfo)),         \
        qzParents_##Name, #Name, create, nullptr};                                   \
    qzsClassInfo* T::StaticClass() { return &qzClassRecord_##Name; }                 \
    qzsClassInfo* T::Class() const { return &qzClassRecord_##Name; }

#define QZ_DEFINE_CLASS(T, Name, classId, ...)                                       \
    QZ_DEFINE_CLASS_RECORD(T, Name, classId, &T::_private_new_, __VA_ARGS__)         \
    qzcReference* T::_private_new_() { return new T(); }

#define QZ_DEFINE_ABSTRACT_CLASS(T, Name, classId, ...)                              \
    QZ_DEFINE_CLASS_RECORD(T, Name, classId, &qzAbstractCreate, __VA_ARGS__)         \
    qzcReference* T::_private_new_() { return nullptr; }

// 1 when the record is the class or derives from it, depth first over the
// parent list in order.
HALVEK_API int qzIsKindOf(const qzsClassInfo* record, uint32_t id);
