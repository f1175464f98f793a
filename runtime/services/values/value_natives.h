// The native tables of the value classes and their descriptors, as the
// programs of the game see them.
//
// What always holds:
// - the rows of each table never move: a compiled program stores a row's
//   index, so rows are only ever appended;
// - every native checks every argument it uses (numbers as integers or
//   floats, objects of exactly the named class) and fails before it changes
//   anything; natives that make a new object fail when the arena is full;
// - angles at the script boundary are degrees;
// - each class has one static descriptor, created with the class registry
//   and shared by every program that registers it.
#pragma once

#include "runtime/script/objects/native_row.h"

extern const NATIVE_ROW Point2Natives[];
extern const NATIVE_ROW Point3Natives[];
extern const NATIVE_ROW QuaternionNatives[];
extern const NATIVE_ROW PlaneNatives[];
extern const NATIVE_ROW Matrix3x4Natives[];

NATIVE_FUNCTION& Point2Descriptor();
NATIVE_FUNCTION& Point3Descriptor();
NATIVE_FUNCTION& QuaternionDescriptor();
NATIVE_FUNCTION& PlaneDescriptor();
NATIVE_FUNCTION& Matrix3x4Descriptor();

// Appends the descriptors of "Point3", "Point2", "Matrix3x4", "Quaternion"
// and "Plane", in this order (the order the game's programs register them).
void AppendValueClassDescriptors(NATIVE_FUNCTION_ARRAY& natives);
void ReleaseValueClassDescriptors();

// Where the natives' messages go (a refused index, a refused argument):
// the program's debug output once the game installs it; without a hook the
// natives still fail, silently.
using VALUE_PRINT_HOOK = void (*)(const char* text);
void SetValueClassPrintHook(VALUE_PRINT_HOOK hook);
