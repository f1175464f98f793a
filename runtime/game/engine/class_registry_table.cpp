// The registrations of the 44 script classes, in their fixed order, with
// the native-class descriptors of the classes that have one.
//
// What always holds: the order below never changes (numbers 1 to 44); a
// class whose subsystem is not part of the program yet is registered under
// its name without construct or create function, so that a saved object of
// that class is recognised and its load fails cleanly; the subsystem that
// brings the class puts its own record in that place.
#include "runtime/script/objects/class_registration.h"

#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/dynamic_texture.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/services/input/pad.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/physics/terrain.h"
#include "runtime/physics/texture_editable.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/objects/scriptable_thread.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/objects/waiting_class.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sfx.h"
#include "runtime/sound/script/sound_native_object.h"

// The game engine's registration (runtime/game/engine) and the playable
// and cinematic scenes' (runtime/scene).
extern CLASS_REGISTRATION GameEngineRegistration;
extern CLASS_REGISTRATION SceneRegistration;
extern CLASS_REGISTRATION SceneCinematicRegistration;
// The level's (runtime/level).
extern CLASS_REGISTRATION LevelRegistration;
// The character's (runtime/scene/character).
extern CLASS_REGISTRATION PlayerRegistration;

namespace {

// One line per class: its record and, where the class has one, the
// function that builds its descriptor.
struct CLASS_ENTRY {
    CLASS_REGISTRATION* registration;
    NATIVE_FUNCTION& (*descriptor)();
};

const CLASS_ENTRY kClasses[] = {
    {&HashMapRegistration, HashMapDescriptor},                // 1
    {&HashMapEntryRegistration, HashMapEntryDescriptor},      // 2
    {&ScriptableObjectRegistration, ScriptableObjectDescriptor},  // 3
    {&ScriptableThreadRegistration, ScriptableThreadDescriptor},  // 4
    {&VectorRegistration, VectorDescriptor},                  // 5
    {&EventObjectRegistration, EventDescriptor},              // 6
    {&PadRegistration, PadDescriptor},                        // 7
    {&ParticleEmitterRegistration, nullptr},                  // 8
    {&PhysicObjectWrapperRegistration, PhysicObjectDescriptor},  // 9
    {&SfxRegistration, nullptr},                              // 10
    {&SoundNativeObjectRegistration, SoundNativeObjectDescriptor},  // 11
    {&DialogRegistration, nullptr},                           // 12
    {&GameEngineRegistration, nullptr},                        // 13
    {&LevelRegistration, nullptr},                            // 14
    {&ObjectRegistration, nullptr},                           // 15
    {&PlayerRegistration, nullptr},                           // 16
    {&SceneRegistration, nullptr},                            // 17
    {&SceneCinematicRegistration, nullptr},                   // 18
    {&PathRegistration, PathDescriptor},                     // 19
    {&PathFindingRegistration, nullptr},                      // 20
    {&PathwayRegistration, PathwayDescriptor},                // 21
    {&PlacementPointRegistration, PlacementPointDescriptor}, // 22
    {&TimelineRegistration, TimelineDescriptor},             // 23
    {&ZoneRegistration, ZoneDescriptor},                     // 24
    {&GuiRegistration, nullptr},                              // 25
    {&PanelRegistration, PanelDescriptor},                    // 26
    {&DynamicMeshRegistration, nullptr},                      // 27
    {&DynamicTextureRegistration, nullptr},                   // 28
    {&Matrix3x4Registration, Matrix3x4Descriptor},            // 29
    {&NodeModifierRegistration, nullptr},                     // 30
    {&PlaneRegistration, PlaneDescriptor},                    // 31
    {&Point3Registration, Point3Descriptor},                  // 32
    {&Point2Registration, Point2Descriptor},                  // 33
    {&QuaternionRegistration, QuaternionDescriptor},          // 34
    {&TerrainRegistration, TerrainDescriptor},                // 35
    {&TextureEditableRegistration, TextureEditableDescriptor},  // 36
    {&DelayRegistration, nullptr},                        // 37
    {&FaderRegistration, nullptr},                        // 38
    {&MixRegistration, nullptr},                          // 39
    {&Mix3DRegistration, nullptr},                        // 40
    {&QReducerRegistration, nullptr},                     // 41
    {&ReverbRegistration, nullptr},                       // 42
    {&TriPassFilterRegistration, nullptr},                // 43
    {&VowelRecognizerRegistration, nullptr},                  // 44
};

} // namespace

void RegisterScriptClasses()
{
    for (const CLASS_ENTRY& entry : kClasses) {
        RegisterClass(entry.registration);
        if (entry.descriptor)
            entry.descriptor();
    }
    SetSceneInterfaceKind(&GuiInterfaceKind);
}

void ReleaseScriptClasses()
{
    SetSceneInterfaceKind(nullptr);
    ReleasePadDescriptor();
    ReleasePhysicObjectDescriptor();
    ReleasePanelDescriptor();
    ReleaseScriptableThreadDescriptor();
    ReleaseVectorDescriptor();
    ReleaseScriptableObjectDescriptor();
    ReleaseHashMapDescriptors();
    ReleaseValueClassDescriptors();
    ReleaseNodeModifierDescriptor();
    ReleaseEffectDescriptors();
    ReleaseLevelItemClasses();
    ReleasePathwayDescriptor();
    ReleaseWaitingClassDescriptors();
    FreeClassRegistry();
}
