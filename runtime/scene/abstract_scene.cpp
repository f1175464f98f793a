// ABSTRACT_SCENE: the scene base's destructor, script loading, its first
// camera's set-up, its interface scene and its deletion through the game
// engine.
#include "runtime/scene/abstract_scene.h"
#include "runtime/scene/scene_host.h"

#include "runtime/services/editor/editor_link.h"

// Holds the engine scenes that a scene kind draws with and decides how a scene is deleted. The
// interface scene is built around a camera of its own, which GetInterfaceCamera later hands out.
// Deletion is offered to the host first, and Clear runs here only when the host does not take it.
// Clear is pure virtual, so it has to run before destruction, when the derived part still exists.
ABSTRACT_SCENE::~ABSTRACT_SCENE()
{
    interfaces.clear();
    videos.clear();
    interfaceScene = nullptr;
    engineScene = nullptr;
    debugLines = nullptr;
}

SCRIPT* ABSTRACT_SCENE::LoadScript(const STRING& name)
{
    return EDITOR_LINK::Get()->LoadScriptSource(name, m_process);
}

qzcCamera* ABSTRACT_SCENE::GetInterfaceCamera() const
{
    return interfaceScene && interfaceScene->GetCameraCount() > 0 ? interfaceScene->GetCamera(0) : nullptr;
}

void ABSTRACT_SCENE::TurnFirstCamera(qzcCamera* camera)
{
    qzsMatrix3x4 turn(1.0f);
    turn.setRotationX(kCameraTurn);
    camera->SetXformTM(turn);
    camera->SetClipFar(kCameraFarClip);
    camera->Update(0);
}

void ABSTRACT_SCENE::MakeInterfaceScene()
{
    interfaceScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    if (!interfaceScene)
        return;
    interfaceScene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    if (auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)))
        interfaceScene->SetCamera(camera);
    interfaceScene->Update(0);
    interfaceScene->SetFlags(qzFlags(kInterfaceSceneFlags));
    // The engine scene has to exist by now, since this call is what links the two.
    if (engineScene)
        engineScene->AddScene(interfaceScene.get());
}

void ABSTRACT_SCENE::DeleteLater()
{
    if (SCENE_HOST* host = GetSceneHost(); host && host->TakeSceneDeletion(this))
        return;
    Clear();
    SCRIPTABLE::DeleteLater();
}
