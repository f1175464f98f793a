// The character's skin and own animations: the skin file from the data
// root's "/EXTDataSkin/" folder with its "_root_perso" and "_head_perso"
// nodes, bound to the multi-animation blender; animation files from
// "/EXTDataAnimation/" with their root-motion folding and "_root_perso"
// function; the script-filled user animation; rotation keys and the test
// of an animation file against the skin.
//
// What always holds: names pass the data-name rule before any file opens;
// a refused or failed skin leaves the body, the skin, the node list and the
// blender as they were (everything that can fail is checked before the
// character changes); a failed animation load leaves no record; the node
// blends always have one entry per blender node. Main thread only.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/node_modifier.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"

namespace {

// The longest path a data file's name may make.
constexpr size_t kPathLimit = 4096;

struct SKIN_WALK {
    std::vector<qzcNode*> nodes;
};

bool IsListed(const SKIN_WALK& walk, const char* name)
{
    for (qzcNode* node : walk.nodes)
        if (std::strcmp(node->GetName() ? node->GetName() : "", name ? name : "") == 0)
            return true;
    return false;
}

// Every node of the skin that is not a scene, each given a name no earlier
// node has ("%s_" of its name while it is taken).
qzFlags RegisterSkinNode(qzsNodeInfo* info)
{
    auto* walk = static_cast<SKIN_WALK*>(info->user);
    qzcBaseNode* visited = info->node;
    if (!qzIsKindOf(visited->Class(), qzCLASS_Node) || qzIsKindOf(visited->Class(), qzCLASS_Scene))
        return qzFlags(qzBROWSE_CONTINUE);
    auto* node = static_cast<qzcNode*>(visited);
    while (IsListed(*walk, node->GetName())) {
        DebugPrint("Warning : Node : ");
        DebugPrint(node->GetName() ? node->GetName() : "");
        DebugPrint("already exist !!!\n");
        DebugPrint("node is renamed\n");
        const std::string renamed = std::string(node->GetName() ? node->GetName() : "") + "_";
        node->SetName(renamed.c_str());
    }
    walk->nodes.push_back(node);
    return qzFlags(qzBROWSE_CONTINUE);
}

// Whether every blender node's name names a transform node of the tree
// (what qzcMultiAnim::Assign needs to succeed).
bool CanAssign(const qzcMultiAnim& blender, qzcNode* root)
{
    for (int32_t i = 0; i < blender.GetNodeCount(); ++i) {
        const char* name = blender.GetNode(i) ? blender.GetNode(i)->GetName() : nullptr;
        qzcNode* found = name ? root->Find(name) : nullptr;
        if (!found || !qzIsKindOf(found->Class(), qzCLASS_Node))
            return false;
    }
    return true;
}

// The engine scene of a data file of the folder, or none (a refused name
// is named in a message; a file whose top is no scene is let go).
qztPtr<qzcScene> LoadCharacterFile(const char* folder, const char* name)
{
    const std::string root(GetDataRoot());
    if (!name || !IsAcceptedDataName(name, "PLAYER", root.size() + std::strlen(folder), kPathLimit))
        return nullptr;
    GAME_SERVICES* engine = GetGameServices();
    qztPtr<qzcReference> top(engine ? engine->LoadEngineFile((root + folder + name).c_str()) : nullptr);
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_Scene))
        return nullptr;
    return qztPtr<qzcScene>(static_cast<qzcScene*>(top.get()));
}

} // namespace

qztPtr<qzcScene> PLAYER::LoadAnimationForSkin(const char* name) const
{
    if (!blender) {
        DebugPrint("\n!!!!!! no skin loaded !!!!!!!!\n");
        return nullptr;
    }
    qztPtr<qzcScene> animation = LoadCharacterFile(kAnimationFolder, name);
    if (!animation)
        DebugPrint("\n!!!!!! PLAYER : animation doesn't exist !!!!!!!!\n");
    return animation;
}

void PLAYER::ResetNodeBlends()
{
    const int32_t n = blender ? blender->GetNodeCount() : 0;
    nodeBlends.assign(size_t(n), qzsNodeBlend{0, 0.0f});
    for (int32_t i = 0; i < n; ++i)
        nodeBlends[size_t(i)].node = i;
}

bool PLAYER::LoadSkin(const char* name)
{
    qztPtr<qzcScene> skin = LoadCharacterFile(kSkinFolder, name);
    if (!skin) {
        DebugPrint("\n!!!!!! PLAYER : no scene !!!!!!!!\n");
        return false;
    }
    skin->SetName(name);
    skin->Update(0);
    qzsColor32 white;
    white.r = white.g = white.b = white.a = 1.0f;
    skin->SetAmbient(white);
    qztPtr<qzcNode> root(skin->Find(kRootName));
    if (!root) {
        DebugPrint("\n!!!!!! there's no _root_perso in this skin !!!!!!!!\n");
        return false;
    }
    qztPtr<qzcNode> head(skin->Find(kHeadName));
    if (!head) {
        DebugPrint("\n!!!!!! there's no _head_perso in this skin !!!!!!!!\n");
        return false;
    }
    SKIN_WALK walk;
    qzsNodeInfo info{nullptr, RegisterSkinNode, &walk};
    root->Browse(&info);
    if (blender && !CanAssign(*blender, root.get())) {
        DebugPrint("\n!!!!!! can't initialize hierachy !!!!!!!!\n");
        return false;
    }

    // Nothing can fail from here on.
    PHYSIC* world = scene ? scene->GetPhysic() : nullptr;
    if (world && body)
        world->RemoveObject(body);
    if (rootNode)
        rootNode->SetUserTM(nullptr);
    if (nodeModifier) {
        nodeModifier->Clear();
        for (qzcNode* node : walk.nodes)
            nodeModifier->AddScene(node);
    }
    const bool first = !blender;
    if (first)
        blender = static_cast<qzcMultiAnim*>(qzCreate(qzCLASS_MultiAnim));
    skinScene = skin;
    rootNode = root;
    headNode = head;
    // The root follows the body from now on. The first skin starts the
    // body at the identity; a later one leaves it where it stands.
    if (body && body->GetTransform()) {
        if (first)
            body->GetTransform()->setIdentity();
        rootNode->SetUserTM(body->GetTransform());
    }
    if (first)
        blender->InitHierarchy(rootNode.get());
    else
        blender->Assign(rootNode.get());
    skinScene->InitGfx(1, nullptr);
    if (scene)
        scene->AttachNode(rootNode.get());
    ResetNodeBlends();
    rootNode->Update(0);
    if (first && body) {
        body->SetShape(kSphere);
        SetPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
        body->SetHeight(WorldZ(headNode.get()) - WorldZ(rootNode.get()));
    }
    if (world && body && isPhysicActive)
        world->AddObject(body);
    return true;
}

void PLAYER::CompileRootFunction(qzcScene* animation, int32_t record)
{
    qzcNode* root = animation->Find(kRootName);
    if (!root) {
        DebugPrint("\nWARNING PLAYER : animation with no _root_perso!!!!!!!!\n");
        return;
    }
    SCRIPT* script = GetScript();
    if (root->GetChildCount() == 0 || !script)
        return;
    const char* text = root->GetChild(0)->GetName();
    SCRIPT_VALUE function;
    if (!text || !script->CompileLambda(text, &function)) {
        DebugPrint("\nWARNING PLAYER : error in _root_perso!!!!!!!!\n");
        return;
    }
    SCRIPT_LOCKED locked;
    animations[size_t(record)].function.MoveFrom(function);
}

void PLAYER::SetFoldedVelocity(qzcScene* animation, int32_t record)
{
    int32_t count = 0;
    qzsPoint3f* translation = qzGetFoldingTranslation(animation, count, 1);
    qzcClock* clock = animation->GetClockCount() > 0 ? animation->GetClock(0) : nullptr;
    if (translation && count > 0 && clock) {
        const float frames = clock->GetRange().end - clock->GetRange().start;
        if (frames != 0.0f) {
            const float scale = clock->GetFps() / frames;
            float* velocity = animations[size_t(record)].velocity;
            velocity[0] = translation[0].x * scale;
            velocity[1] = translation[0].y * scale;
            velocity[2] = translation[0].z * scale;
        }
    }
    qzFree(translation);
}

int32_t PLAYER::AddAnimationFile(qzcScene* animation, const char* name, bool fold, int32_t key)
{
    // The blender's nodes before the add: those it drops leave the node
    // lists, and the node blends follow the blender.
    std::vector<qztPtr<qzcNode>> noted;
    for (int32_t i = 0; i < blender->GetNodeCount(); ++i)
        noted.emplace_back(blender->GetNode(i));
    int32_t blenderIndex = -1;
    const int32_t dropped = blender->AddAnimation(animation, fold ? 1 : 0, &blenderIndex);
    if (dropped > 0 || blender->GetNodeCount() != int32_t(noted.size())) {
        if (key == CHARACTER_ANIMATION::kOwn) {
            DebugPrint("\nWARNING PLAYER : ");
            DebugPrint(name);
            DebugPrint(" animation incomplete!!!!!!!!\n");
        }
        for (size_t p = 0; p < noted.size();) {
            if (int32_t(p) < blender->GetNodeCount() && noted[p].get() == blender->GetNode(int32_t(p))) {
                ++p;
                continue;
            }
            RemoveNodeFromNodeLists(int32_t(p));
            noted.erase(noted.begin() + std::ptrdiff_t(p));
        }
        ResetNodeBlends();
    }
    if (dropped < 0 || blenderIndex < 0)
        return -1;
    const int32_t index = AppendAnimation(name, blenderIndex, fold, key);
    CompileRootFunction(animation, index);
    if (fold)
        SetFoldedVelocity(animation, index);
    return index;
}

bool PLAYER::LoadAnimation(const char* name, int32_t& index, bool fold)
{
    qztPtr<qzcScene> animation = LoadAnimationForSkin(name);
    if (!animation)
        return false;
    if (fold && qzCheckForFolding(animation.get(), 1) == 0) {
        DebugPrint("\n!!!!!! PLAYER : animation can't be fold!!!!!!!!\n");
        return false;
    }
    const int32_t added = AddAnimationFile(animation.get(), name, fold, CHARACTER_ANIMATION::kOwn);
    if (added < 0) {
        DebugPrint("\n ERR : ");
        DebugPrint(name);
        DebugPrint(" invalide animation!!!!!!!!\n");
        DebugPrint("\n!!!! invalide animation !!!!!!!!\n");
        return false;
    }
    index = added;
    return true;
}

bool PLAYER::CreateUserAnimation(int32_t& index)
{
    if (!blender) {
        DebugPrint("\n!!!!!! no skin loaded !!!!!!!!\n");
        return false;
    }
    const int32_t blenderIndex = blender->CreateUserAnimation();
    if (blenderIndex < 0)
        return false;
    index = AppendAnimation(kUserAnimationName, blenderIndex, false, CHARACTER_ANIMATION::kOwn);
    if (qzcClock* clock = blender->GetClock(blenderIndex)) {
        clock->SetRange(0.0f, 1.0f);
        clock->SetCurrentFrame(0.0f);
    }
    for (int32_t i = 0; i < blender->GetNodeCount(); ++i)
        if (qzcNode* node = blender->GetNode(i))
            blender->SetPosKey(node->GetXformTM().getPosition(), i, blenderIndex);
    return true;
}

bool PLAYER::SetRotationKey(const qzsQuat& rotation, qzcNode* node, int32_t animation)
{
    if (!blender) {
        DebugPrint("\n!!!!!! no skin loaded !!!!!!!!\n");
        return false;
    }
    if (animation < 0 || size_t(animation) >= animations.size()) {
        DebugPrint("bad idea this id!\n");
        return false;
    }
    for (int32_t i = blender->GetNodeCount() - 1; i >= 0; --i)
        if (blender->GetNode(i) == node) {
            blender->SetRotKey(rotation, i, animations[size_t(animation)].blenderIndex);
            break;
        }
    return true;
}

bool PLAYER::CheckAnimation(const char* name, bool& folds)
{
    qztPtr<qzcScene> animation = LoadAnimationForSkin(name);
    if (!animation)
        return false;
    folds = qzCheckForFolding(animation.get(), 1) != 0;
    return blender->CheckAnimation(animation.get()) == qzOK;
}
