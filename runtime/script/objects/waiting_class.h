// The place of a script class whose subsystem the program does not have
// yet, in an owner's list of native descriptors.
//
// What always holds: the position of a descriptor in a program's list is
// what compiled code stores, so an owner registers every class of its list,
// built or not, in the same order every time. A class not built yet stands
// there under its name alone: no rows (a call of one of its natives does
// not compile), no create function (`new` of it is refused as a static
// class) and no bound object. One descriptor per name, shared by every
// list; the stop of the script system releases them. When the class is
// built, its own descriptor takes the same place.
#pragma once

struct NATIVE_FUNCTION;

NATIVE_FUNCTION& WaitingClassDescriptor(const char* className);
void ReleaseWaitingClassDescriptors();
