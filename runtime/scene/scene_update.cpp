// SCENE::UpdateFrame: the per-frame update of the active playable scene,
// which the game engine's frame step runs after its own scripts and before
// the scene removal, the event delivery and the render. In this order:
//  1. nothing at all when the scene's process is gone, not alive or ended;
//  2. the mice, then the start events: pads whose Start button is held
//     (above 0.1) and mice whose left button is down fire the numbered
//     start events (pads, then mice), then the start event objects; in
//     the first frame after the game window came back from minimised,
//     the restore event (numbered, then its object);
//  3. the scene's own scripts (on-frame functions, lists, timers);
//  4. unless frozen: every character, the level, every sound effect
//     object, every interactive object;
//  5. always: every interface, then every dialogue;
//  6. unless frozen and only with a frame time above 0: the physics step,
//     the zone collection of every character whose physics is on, and the
//     intersection test of every such character with every interactive
//     object;
//  7. the level's free camera, then every character's follow camera;
//  8. the first two cameras place the sound output's first two listeners
//     (nothing is written while there is no sound output);
//  9. a scene held by a background frame is animated;
// 10. every video player advances.
//
// What always holds: the update makes and deletes nothing; each list is
// walked by index with its count read at every step, so a member added by a
// script during the walk is updated in the same frame; every script
// function called runs to its end on the main script thread before the
// update goes on; the scene's native-call mark is set while start events
// are delivered and while the physics and collision stretch runs. Pads are
// arena objects that a script may move: they are read from the game
// engine's list by index at each step, never kept across a call.
#include <algorithm>

#include "platform/window.h"
#include "runtime/services/input/mouse.h"
#include "runtime/services/input/pad.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/scene.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"

namespace {

bool IsStartHeld(GAME_SERVICES& engine, uint32_t index)
{
    auto* pad = static_cast<PAD*>(engine.GetPad(index));
    return pad && pad->GetValue(PAD_START) > SCENE::kStartThreshold;
}

bool IsLeftDown(GAME_SERVICES& engine, uint32_t index)
{
    MOUSE* mouse = engine.GetMouse(index);
    return mouse && mouse->left;
}

enum class START_KIND { kId, kObject };
enum class START_DEVICES { kPads, kMice };

// One start event for every pad whose Start is held, or every mouse whose
// left button is down, with the device's index as parameter and the
// scene's process as sender. The event is read again before each delivery,
// since a receiver may change or clear it (and a collection may move an
// event object or a pad).
void FireStartEvent(GAME_SERVICES& engine, PROCESS_ID* sender, const SCENE::START_EVENT& event, START_KIND kind,
                    START_DEVICES devices)
{
    const bool pads = devices == START_DEVICES::kPads;
    for (uint32_t i = 0; pads ? engine.GetPad(i) != nullptr : engine.GetMouse(i) != nullptr; ++i) {
        if (kind == START_KIND::kId ? event.id == -1 : !event.object)
            return;
        if (!(pads ? IsStartHeld(engine, i) : IsLeftDown(engine, i)))
            continue;
        SCRIPT_VALUE parameter;
        parameter.InitInteger(int32_t(i));
        if (kind == START_KIND::kId) {
            SendEvent(uint32_t(event.id), parameter, sender);
        } else {
            SCRIPT_VALUE result;
            event.object->Emit(nullptr, sender, parameter, &result);
        }
    }
}

// The restore event, numbered then as an object, with 0 as parameter.
void SendRestoreEvent(PROCESS_ID* sender, const SCENE::START_EVENT& event)
{
    SCRIPT_VALUE parameter;
    parameter.InitInteger(0);
    if (event.id != -1)
        SendEvent(uint32_t(event.id), parameter, sender);
    // Read again: a receiver may have changed it.
    if (EVENT_OBJECT* object = event.object) {
        SCRIPT_VALUE result;
        object->Emit(nullptr, sender, parameter, &result);
    }
}

} // namespace

using scene_lists::UpdateAll;

void SCENE::UpdateFrame()
{
    if (!IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
        (m_process->flags & PROCESS_ID::kEnded))
        return;
    m_profiler.Start();
    UpdateStartEvents();

    const float frameTime = GetFrameTime();
    SCRIPTABLE::UpdateFrame();
    if (!frozen) {
        UpdateAll(characters);
        if (level)
            level->UpdateFrame();
        UpdateAll(soundEffects);
        UpdateAll(objects);
    }
    UpdateAll(interfaces);
    UpdateAll(dialogs);
    UpdateCollisions(frameTime);

    UpdateCameraControllers();
    FeedSoundListeners();
    AnimateBackground();
    for (size_t i = 0; i < videos.size(); ++i)
        videos[i]->Update(frameTime);
    m_profiler.Stop();
}

void SCENE::UpdateStartEvents()
{
    NATIVE_CALL_MARK mark(*this);
    GAME_SERVICES* engine = GetGameServices();
    if (!engine)
        return;
    for (uint32_t i = 0; MOUSE* mouse = engine->GetMouse(i); ++i)
        mouse->Update();

    // Numbered events first, then the event objects; pads before mice.
    FireStartEvent(*engine, m_process, padStart, START_KIND::kId, START_DEVICES::kPads);
    FireStartEvent(*engine, m_process, mouseStart, START_KIND::kId, START_DEVICES::kMice);
    FireStartEvent(*engine, m_process, padStart, START_KIND::kObject, START_DEVICES::kPads);
    FireStartEvent(*engine, m_process, mouseStart, START_KIND::kObject, START_DEVICES::kMice);
    // The first frame after the game window came back from minimised.
    if (platform::TakeWindowRestored(GetSceneHost()->GetRenderWindow()))
        SendRestoreEvent(m_process, restore);
}

void SCENE::UpdateCollisions(float frameTime)
{
    collideProfiler.Start();
    if (!frozen && frameTime > 0.0f) {
        {
            NATIVE_CALL_MARK mark(*this);
            if (physic)
                physic->Step(frameTime);
            if (level)
                for (size_t i = 0; i < characters.size(); ++i)
                    if (characters[i]->IsPhysicActive())
                        level->CollectZoneEntities(characters[i]->GetPhysicObject());
        }
        TestObjectIntersections();
    }
    collideProfiler.Stop();
}

void SCENE::TestObjectIntersections()
{
    NATIVE_CALL_MARK mark(*this);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (!characters[i]->IsPhysicActive())
            continue;
        for (size_t k = 0; k < objects.size() && i < characters.size(); ++k)
            objects[k]->TestIntersection(characters[i]->GetPhysicObject());
    }
}

void SCENE::FeedSoundListeners()
{
    for (int32_t i = 0; i < kSoundListeners && i < cameras.size(); ++i) {
        SOUND_I* output = GetSoundOutput();
        qzcCamera* camera = cameras[i];
        if (!output || !camera)
            continue;
        const qzsMatrix3x4& world = camera->GetObjectTM();
        // The position, then (0, 1, 0), (0, 0, 1) and (1, 0, 0) turned by
        // the rotation (rows j, k and i): forward, up and right, z up.
        SOUND_I::LISTENER listener;
        const qzsPoint3f rows[4] = {world.getRow(3), world.getRow(1), world.getRow(2), world.getRow(0)};
        float* parts[4] = {listener.position, listener.forward, listener.up, listener.right};
        for (int r = 0; r < 4; ++r) {
            parts[r][0] = rows[r].x;
            parts[r][1] = rows[r].y;
            parts[r][2] = rows[r].z;
        }
        output->SetListener(uint32_t(i), listener);
    }
}

void SCENE::AnimateBackground()
{
    if (!engineScene)
        return;
    qzcReference* background = engineScene->GetBackground();
    if (!background || !qzIsKindOf(background->Class(), qzCLASS_FrameBackgroundScene))
        return;
    qzcScene* scene = static_cast<qzcFrameBackgroundScene*>(background)->GetScene();
    if (scene && scene->GetClockCount() > 0 && scene->GetClock(0))
        scene->Animate(GetFrameTime());
}
