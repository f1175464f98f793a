// SCENE_CINEMATIC: construction and destruction, native registration, the
// collector's duties, the refused save, clearing, loading a cinematic file,
// the per-frame update and the clock, node and camera operations. The
// native table is scene_cinematic_table.cpp, the node and camera lists of
// a loaded file cinematic_nodes.cpp.
#include "runtime/scene/scene_cinematic.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/services/input/mouse.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/cinematic_nodes.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/scene/scene_members.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/script/sound_native_object.h"

// Builds a cinematic scene, puts a loaded file in play and steps it frame by frame. The
// constructor sets up an engine scene with one camera, so there is something to draw through
// before a load. LoadCinematic swaps in the file's scene, refills the node and camera lists that
// FindNode, SetActiveCamera and Clear work on, and leaves playback paused. UpdateFrame and
// SetFrame both move the clock that GetClock returns, so neither touches time until a file with a
// clock is in play.
CLASS_REGISTRATION SceneCinematicRegistration = {nullptr, SCENE_CINEMATIC::kRegistryName,
                                                 [] { return static_cast<NATIVE_OBJECT*>(new SCENE_CINEMATIC()); }};

namespace {

// A clock's range end truncated toward zero. A range outside the integers
// (or not a number) from a file is brought to the nearest one (0 for not a
// number), so that frames compare as numbers.
int32_t TruncatedFrame(float value)
{
    // Tested first because fmin and fmax drop a NaN: the clamp below would turn it into 2147483647
    // instead of 0.
    if (std::isnan(value))
        return 0;
    const double limit = double(std::numeric_limits<int32_t>::max());
    // Clamped as a double, which holds the int32 limits exactly, so the cast cannot overflow: -3.7
    // gives -3 and 1e12 gives 2147483647.
    return int32_t(std::trunc(std::fmax(-limit, std::fmin(limit, double(value)))));
}

} // namespace

using scene_lists::DeleteVideos;
using scene_lists::QueueOneByOne;
using scene_lists::UpdateAll;

// Each engine object is checked before use, so a failed creation leaves that part out and the rest
// is still built.
SCENE_CINEMATIC::SCENE_CINEMATIC()
{
    sounds = static_cast<SOUND_NATIVE_OBJECT*>(SOUND_NATIVE_OBJECT::New());
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    engineScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    if (camera) {
        cameras.add(camera);
        if (engineScene)
            engineScene->SetCamera(camera);
        TurnFirstCamera(camera);
    }
    MakeInterfaceScene();
    if (interfaceScene)
        interfaceScene->SetBackgroundColor(qzsColor8(0, 0, 0, 0));
    if (engineScene)
        engineScene->InitGfx(1, nullptr);
    if (interfaceScene)
        interfaceScene->InitGfx(1, nullptr);
    debugLines = static_cast<qzcLines*>(qzCreate(qzCLASS_Lines));
    if (debugLines && engineScene)
        debugLines->Link(engineScene.get());
}

SCENE_CINEMATIC::~SCENE_CINEMATIC()
{
    m_name.Clear();
    if (cameras.size() > 0)
        cameras.removeAt(0);
    FlushDeletedObjects();
    DeleteVideos(videos);
    nodes.free();
    cameras.free();
    // Members are destroyed only after this body, so both scenes still exist here and can be
    // parted.
    if (engineScene && interfaceScene)
        engineScene->RemoveScene(interfaceScene.get());
}

CLASS_REGISTRATION* SCENE_CINEMATIC::GetClassRegistration() const { return &SceneCinematicRegistration; }

void SCENE_CINEMATIC::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // The base natives go in only while the table is empty; a table that already has rows gets
    // just the ones added below.
    if (natives.empty())
        SCRIPTABLE::RegisterNatives(natives);
    if (SCENE_HOST* host = GetSceneHost())
        host->RegisterEngineNatives(natives);
    if (sounds)
        sounds->RegisterInstance(natives);
    AddBoundDescriptor(this, natives, SceneCinematicNatives, kClassName);
}

// ---- the collector

void SCENE_CINEMATIC::Relocate(const RELOCATION_TABLE& table)
{
    RelocateRoots(table);
    sounds = table.Rebase(sounds);
}

void SCENE_CINEMATIC::Mark()
{
    MarkRoots();
    if (sounds)
        sounds->Mark();
}

void SCENE_CINEMATIC::DropProcess(PROCESS_ID* process)
{
    DropProcessRefs(process);
    if (sounds)
        sounds->DropProcess(process);
}

bool SCENE_CINEMATIC::Save(IO&, FIRST_REFERENCE_LIST*)
{
    DebugPrint("Serialisation in SCENE_CINEMATIC not implemented yet!!!\n");
    return false;
}

// ---- lifetime

void SCENE_CINEMATIC::Clear()
{
    while (cameras.size() > 1) {
        // The list's reference keeps this node alive through RemoveCamera and Unlink, so removeAt
        // has to come last. The list holds plain nodes, hence the kind check before the cast.
        qzcNode* camera = cameras[1];
        if (engineScene && IsCameraNode(camera))
            engineScene->RemoveCamera(static_cast<qzcCamera*>(camera));
        camera->Unlink();
        cameras.removeAt(1);
    }
    // The engine scene keeps a camera to draw through.
    ShowFirstCamera();
    QueueOneByOne(interfaces);
    DeleteVideos(videos);
}

// ---- the cinematic

void SCENE_CINEMATIC::ShowFirstCamera()
{
    // If the first entry is missing or is no camera, the engine scene keeps the camera it has.
    if (engineScene && cameras.size() > 0 && IsCameraNode(cameras[0]))
        engineScene->SetCamera(static_cast<qzcCamera*>(cameras[0]));
}

bool SCENE_CINEMATIC::LoadCinematic(const std::string& name)
{
    const std::string path = std::string(GetDataRoot()) + kFolder + name;
    GAME_SERVICES* engine = GetGameServices();
    qztPtr<qzcReference> top(engine ? engine->LoadEngineFile(path.c_str()) : qzLoad(path.c_str(), nullptr, nullptr));
    // All refusals come before the first change to the scene, which is what lets a failed load
    // leave everything in place.
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_Scene)) {
        // The scene stays as it was: what it showed, it keeps showing.
        DebugPrint("CAN'T LOAD !!!");
        return false;
    }
    qztPtr<qzcScene> loaded(static_cast<qzcScene*>(top.get()));
    // The interface scene must leave the old engine scene before the assignment below, which drops
    // the scene's reference to it.
    if (engineScene && interfaceScene)
        engineScene->RemoveScene(interfaceScene.get());
    engineScene = loaded.get();
    // This plain pointer may refer to the scene just released, so it is cleared at once. It stays
    // null when the new file has no clock; the load still succeeds, but nothing plays.
    cinematic = nullptr;
    if (interfaceScene)
        loaded->AddScene(interfaceScene.get());
    loaded->InitGfx(1, nullptr);
    loaded->Update(0);

    CollectCinematicNodes(loaded.get(), nodes, cameras);
    // Has to follow the collection above, since it shows the first entry of the refilled camera
    // list.
    ShowFirstCamera();
    // The debug lines follow the scene that is drawn (they are none of the
    // file's nodes).
    if (debugLines) {
        debugLines->Unlink();
        debugLines->Link(loaded.get());
    }

    qzcClock* clock = loaded->GetClockCount() > 0 ? loaded->GetClock(0) : nullptr;
    if (clock) {
        clock->SetCurrentFrame(0.0f);
        cinematic = loaded.get();
        loop = 0;
        paused = 1;
        // The end frame is exclusive: a range of 0 to 100.9 gives 0 and 100, and playback without
        // a loop stops on 99.
        firstFrame = TruncatedFrame(clock->GetRange().start);
        endFrame = TruncatedFrame(clock->GetRange().end);
    }
    return true;
}

qzcClock* SCENE_CINEMATIC::GetClock() const
{
    return cinematic && cinematic->GetClockCount() > 0 ? cinematic->GetClock(0) : nullptr;
}

void SCENE_CINEMATIC::SetFrame(float frame)
{
    qzcClock* clock = GetClock();
    if (!clock)
        return;
    const float first = float(firstFrame), end = float(endFrame);
    // With first 10 and end 50, a frame of 60 or 50 becomes 49, 49.5 stays, and 3 becomes 10. NaN
    // fails the comparison and also lands on the first frame.
    if (frame >= first)
        frame = frame >= end ? end - 1.0f : frame;
    else
        frame = first;
    clock->SetCurrentFrame(frame);
}

qzcNode* SCENE_CINEMATIC::FindNode(const char* name) const
{
    if (std::strcmp(name, kIgnoredNode) == 0)
        return nullptr;
    // The first match wins, and a node without a name is compared as an empty string. The name
    // argument itself must not be null.
    for (int32_t i = 0; i < nodes.size(); ++i) {
        const char* own = nodes[i]->GetName();
        if (std::strcmp(own ? own : "", name) == 0)
            return nodes[i];
    }
    return nullptr;
}

bool SCENE_CINEMATIC::SetActiveCamera(const char* name)
{
    // The search runs over the node list, not the camera list. The camera list is not reordered,
    // so Clear can go back to camera 0.
    qzcNode* node = FindNode(name);
    if (!node) {
        DebugPrint((std::string("Node doesn't exist!!! ") + name + "\n").c_str());
        return false;
    }
    // Only a camera can be drawn through.
    if (!IsCameraNode(node)) {
        DebugPrint((std::string("Node isn't a camera!!! ") + name + "\n").c_str());
        return false;
    }
    if (!engineScene)
        return false;
    engineScene->SetCamera(static_cast<qzcCamera*>(node));
    return true;
}

// ---- the frame

void SCENE_CINEMATIC::UpdateFrame()
{
    // The listing check comes first because the flags are read through the pointer, and a process
    // no longer listed may be gone. Returning before the profiler starts keeps its Start and Stop
    // paired.
    if (!IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
        (m_process->flags & PROCESS_ID::kEnded))
        return;
    m_profiler.Start();
    if (GAME_SERVICES* engine = GetGameServices())
        for (uint32_t i = 0; MOUSE* mouse = engine->GetMouse(i); ++i)
            mouse->Update();
    const float frameTime = GetFrameTime();
    if (qzcClock* clock = GetClock(); clock && !paused) {
        // The elapsed time is advanced and then turned into frames: 2.0 plus 0.04 at 25 frames per
        // second gives frame 51.
        float frame = (clock->GetTickCount() + frameTime) * clock->GetFps();
        const float first = float(firstFrame), end = float(endFrame);
        if (frame >= first) {
            if (frame >= end) {
                if (loop) {
                    // The overshoot is carried over instead of being lost: with first 0 and end
                    // 50, frame 51.5 becomes 1.5.
                    frame -= end;
                } else {
                    // A cinematic that does not loop stops on its last frame.
                    frame = end - 1.0f;
                    // Once paused, this block is skipped on later updates, so the clock rests on
                    // that frame until the flag is cleared.
                    paused = 1;
                }
            }
        } else {
            frame = loop ? frame + end : first;
        }
        // The clock moves before the scripts run, so they and the interfaces and videos after them
        // work with this update's frame.
        clock->SetCurrentFrame(frame);
    }
    SCRIPTABLE::UpdateFrame();
    UpdateAll(interfaces);
    for (size_t i = 0; i < videos.size(); ++i)
        videos[i]->Update(frameTime);
    m_profiler.Stop();
}
