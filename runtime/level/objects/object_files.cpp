// The interactive object's files: its mesh (an engine scene from the data
// root's "/EXTDataObjects/" folder, whose root node hangs under the
// object's node and whose nodes join the object's list of named nodes),
// its animations ("/EXTDataAnimation/") and its bitmaps
// ("/EXTDatasTexture/", registered with the renderer's texture manager).
//
// What always holds: names arrive as checked 8-bit data names; every file
// goes through the game engine's loader; a failed load prints its message
// and leaves the object usable. Main thread only.
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/level_scene.h"

namespace {

// The engine bitmap flag the program's bitmap loaders set.
constexpr uint32_t kBitmapFlag = 4;

std::string DataPath(const char* folder, const char* name) { return std::string(GetDataRoot()) + folder + name; }

// The engine scene of the file, or null (a file whose top is no scene is
// let go).
qzcScene* LoadSceneFile(const std::string& path)
{
    GAME_SERVICES* engine = GetGameServices();
    qzcReference* top = engine ? engine->LoadEngineFile(path.c_str()) : nullptr;
    if (top && !qzIsKindOf(top->Class(), qzCLASS_Scene)) {
        top->AddRef();
        top->Release();
        return nullptr;
    }
    return static_cast<qzcScene*>(top);
}

qzFlags TakeNode(qzsNodeInfo* info)
{
    auto* object = static_cast<OBJECT*>(info->user);
    qzcBaseNode* visited = info->node;
    if (!qzIsKindOf(visited->Class(), qzCLASS_Node) || qzIsKindOf(visited->Class(), qzCLASS_Scene))
        return qzFlags(qzBROWSE_CONTINUE);
    if (object->FindNode(visited->GetName())) {
        DebugPrint("OBJECT Warning : Node ");
        DebugPrint(visited->GetName());
        DebugPrint("\n");
        return qzFlags(qzBROWSE_CONTINUE);
    }
    object->nodes.add(static_cast<qzcNode*>(visited));
    return qzFlags(qzBROWSE_CONTINUE);
}

} // namespace

void OBJECT::AppendMeshNodes(qzcScene* loaded)
{
    qzsNodeInfo info{nullptr, TakeNode, this};
    loaded->Browse(&info);
}

bool OBJECT::LoadMeshSetRoot(const char* name, const char* root)
{
    while (node && node->GetChildCount() > 0)
        node->GetChild(0)->Unlink();
    rootName = root;
    mesh = LoadSceneFile(DataPath("/EXTDataObjects/", name));
    if (!mesh) {
        DebugPrint("\n!!!!!! OBJECT : no scene !!!!!!!!\n");
        return false;
    }
    mesh->SetName(name);
    qzsColor32 white;
    white.r = white.g = white.b = white.a = 1.0f;
    mesh->SetAmbient(white);
    qzcNode* meshRoot = mesh->Find(root);
    if (!meshRoot) {
        DebugPrint("\n!!!!!! there's no _root_object in this scene !!!!!!!!\n");
        return false;
    }
    // The walk comes before the root leaves the file's scene for the
    // object's node, so that it meets the root's tree too.
    AppendMeshNodes(mesh.get());
    mesh->InitGfx(1, nullptr);
    if (node) {
        meshRoot->Link(node.get());
        if (attached && scene)
            scene->AttachNode(node.get());
        // A shown object keeps the mesh file's own hidden nodes.
        if (visible)
            node->EnableVisibility(1);
        else
            SetVisible(false);
    }
    AttachUserMatrix(true);
    if (node)
        node->Update(0);
    return true;
}

qzcScene* OBJECT::LoadAnimation(const char* name)
{
    qzcScene* animation = LoadSceneFile(DataPath("/EXTDataAnimation/", name));
    if (!animation) {
        DebugPrint("\n!!!!!! OBJECT : animation doesn't exist !!!!!!!!\n");
        return nullptr;
    }
    animation->SetName(name);
    animations.add(animation);
    return animation;
}

bool OBJECT::LoadBitmap(const char* name)
{
    // The texture manager is the renderer's: without one nothing can be
    // registered.
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx) {
        DebugPrint("OBJECT : no renderer for the bitmap ");
        DebugPrint(name);
        DebugPrint("\n");
        return false;
    }
    const std::string path = DataPath("/EXTDatasTexture/", name);
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    texture->SetName(name);
    bitmap->SetName(path.c_str());
    bitmap->SetMipmapCount(1);
    bitmap->SetFlags(bitmap->GetFlags() | kBitmapFlag);
    if (GAME_SERVICES* engine = GetGameServices())
        engine->LoadBitmapFile(path.c_str(), bitmap.get());
    texture->SetBitmap(bitmap.get());
    qzcBaseTexture* managed = gfx->AddTexture(texture.get());
    bitmaps.add(managed);
    managed->InitGfx(1, nullptr);
    return true;
}
