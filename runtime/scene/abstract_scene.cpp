// ABSTRACT_SCENE: the scene base's destructor and script loading.
#include "runtime/scene/abstract_scene.h"

#include "runtime/app/editor/editor_link.h"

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
