// The follow camera and the camera presets.
#include "runtime/scene/character/camera_player.h"

const CAMERA_DATAS DEFAULT_CAMERA_PRESET;

bool CAMERA_PLAYER::Save(IO&, FIRST_REFERENCE_LIST*) { return false; }

bool CAMERA_PLAYER::Load(IO&, VM_THREAD*) { return false; }

// The placement comes with the camera presets.
void CAMERA_PLAYER::Update() {}
