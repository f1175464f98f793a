// The objects of the scene kinds by the class names the developer tools
// use ("Character", "Game", "Level", "Object", "Interface", "SFX",
// "Dialog", "Cinematic"): `_ListFunctionOf` lists the natives such an
// object registers and `_Compile` restarts a script on one.
//
// What always holds: every object is made in a new temporary playable
// scene, which the caller queues for deletion with the object; "Game" is
// that scene itself, "Cinematic" a new cinematic scene beside it. An unknown name makes
// nothing (null, no scene).
#pragma once

#include <string>

class NATIVE_OBJECT;
class SCRIPTABLE;

NATIVE_OBJECT* MakeSceneKindObject(const std::string& className, SCRIPTABLE** temporaryScene);
// An interface of a new temporary cinematic scene (the compiler's second
// try for interface scripts that use the cinematic's natives).
NATIVE_OBJECT* MakeCinematicInterface(SCRIPTABLE** temporaryScene);
