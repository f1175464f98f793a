// SCENE's save record, the stream a whole game is saved through from its
// scenes down:
//   'SUPE' the scripted object's record;
//   'DAT2' the render textures by name ('NRAW' after each), the cameras
//          (near, far, aspect, viewport, flags word, 'YREN' + target name
//          or 'NREN');
//   'DAT_' creation stamp, name, reverb, the pad, mouse and restore events
//          ('Y..' + name or 'N..'), frozen flag, last ray point, ambient
//          colour, 0xFFFFFFFF (no legacy cameras; a count there is read as
//          seven floats per camera), the characters (with 'YCAM' + camera
//          index or 'NCAM'), interfaces, interactive objects, dialogues,
//          the level ('YLEV' + its camera as the characters', or 'NLEV'),
//          where every character's and object's node hangs;
//   'DAT3' (with a level only) which cameras are level meshes;
//   'DAT4' the scene's look the engine scene holds and no member: the
//          background colour (a word: blue, green, red, alpha from the low
//          byte up) and the clear flags words of the engine and interface
//          scenes. Saves written before it end without it and load with
//          the look a new scene has;
//   'END_'.
// A node hangs under the engine scene ('SCNE'), nothing ('NONE'), a level
// mesh ('LEVE' + name), a scene of a character's node modifier ('PLAY' +
// the character + name), or, for an object only, anywhere else ('AUTO',
// left as it is).
//
// What always holds: a save stream is outside input: every count is
// checked against a limit and against the bytes left before anything is
// made for it, every index against its list, every member by its class
// registration; a load fails at the first fault with one line naming it,
// and the scene is listed in the game engine only when the whole record
// read. The load runs with this scene as the loading scene, so members
// re-created without an owner join it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "runtime/base/files/io.h"
#include "runtime/scene/scene_host.h"
#include "runtime/scene/scene_interface.h"
#include "runtime/base/files/io_values.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/scene/scene_views.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/saves/save_failure.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/script/dialog.h"

namespace {

constexpr uint32_t kTagSceneSuper = MakeTag('S', 'U', 'P', 'E');
constexpr uint32_t kTagCameras = MakeTag('D', 'A', 'T', '2');
constexpr uint32_t kTagLevelCameras = MakeTag('D', 'A', 'T', '3');
constexpr uint32_t kTagLook = MakeTag('D', 'A', 'T', '4');
constexpr uint32_t kTagTextureEnd = MakeTag('N', 'R', 'A', 'W');
constexpr uint32_t kTagTarget = MakeTag('Y', 'R', 'E', 'N');
constexpr uint32_t kTagNoTarget = MakeTag('N', 'R', 'E', 'N');
constexpr uint32_t kTagCamera = MakeTag('Y', 'C', 'A', 'M');
constexpr uint32_t kTagNoCamera = MakeTag('N', 'C', 'A', 'M');
constexpr uint32_t kTagLevel = MakeTag('Y', 'L', 'E', 'V');
constexpr uint32_t kTagNoLevel = MakeTag('N', 'L', 'E', 'V');
constexpr uint32_t kTagUnderScene = MakeTag('S', 'C', 'N', 'E');
constexpr uint32_t kTagUnderNothing = MakeTag('N', 'O', 'N', 'E');
constexpr uint32_t kTagUnderLevel = MakeTag('L', 'E', 'V', 'E');
constexpr uint32_t kTagUnderCharacter = MakeTag('P', 'L', 'A', 'Y');
constexpr uint32_t kTagUnderOther = MakeTag('A', 'U', 'T', 'O');
// The legacy camera place holds this when the cameras are in 'DAT2'.
constexpr uint32_t kNoLegacyCameras = 0xFFFFFFFFu;
// Names read back: texture names with their NUL, target and node names.
constexpr uint32_t kTextureNameBytes = 260;
constexpr uint32_t kNodeNameBytes = 256;
// Fewest bytes each record can take, to hold a count against what is left:
// a string (its NUL) and a tag; a camera (eight words and a tag); a legacy
// camera (seven floats); a reference ('O_ID', a word, 'END_'); a tag.
constexpr uint32_t kTextureRecordBytes = 5;
constexpr uint32_t kCameraRecordBytes = 36;
constexpr uint32_t kLegacyCameraBytes = 28;
constexpr uint32_t kReferenceBytes = 12;
constexpr uint32_t kTagBytes = 4;
// More cameras or textures than any game draws through is a damaged save.
constexpr uint32_t kMaxSavedCameras = 1024;
constexpr uint32_t kMaxSavedTextures = 4096;
constexpr uint32_t kMaxSavedMembers = 65536;
constexpr const char* kHierarchyFault = "!!!! hierachy pb !!!! can't save!!!!\n";

void RefuseScene(const std::string& why) { DebugPrint(("SCENE : " + why + "\n").c_str()); }

// A count read from the stream, refused when more than `limit` or more
// than the bytes left could hold at `recordBytes` each.
bool ReadCount(IO& io, uint32_t& count, uint32_t limit, uint32_t recordBytes, const char* what)
{
    if (!io.ReadULong(count)) {
        RefuseScene("damaged save");
        return false;
    }
    if (count > limit || !StreamHolds(io, uint64_t(count) * recordBytes)) {
        RefuseScene(std::string("count out of range in the save : ") + what);
        return false;
    }
    return true;
}

int32_t IndexOf(const qztPtrArray<qzcCamera>& cameras, qzcCamera* camera)
{
    return camera ? cameras.find(camera) : -1;
}

PLAYER* AsPlayer(NATIVE_OBJECT* object)
{
    return object && object->GetClassRegistration() == &PlayerRegistration ? static_cast<PLAYER*>(object) : nullptr;
}

OBJECT* AsObject(NATIVE_OBJECT* object)
{
    return object && object->GetClassRegistration() == &ObjectRegistration ? static_cast<OBJECT*>(object) : nullptr;
}

LEVEL* AsLevel(NATIVE_OBJECT* object)
{
    return object && object->GetClassRegistration() == &LevelRegistration ? static_cast<LEVEL*>(object) : nullptr;
}

qzcNode* NodeOf(SCENE_CHARACTER* character)
{
    PLAYER* player = AsPlayer(character);
    return player ? player->rootNode.get() : nullptr;
}

qzcNode* NodeOf(SCENE_OBJECT* object)
{
    OBJECT* made = AsObject(object);
    return made ? made->node.get() : nullptr;
}

bool ModifierHolds(NODE_MODIFIER* modifier, qzcBaseNode* node)
{
    return modifier && modifier->Nodes().find(static_cast<qzcNode*>(node)) >= 0;
}

bool WriteTagOrName(IO& io, uint32_t tag, uint32_t noTag, const char* name)
{
    if (!name)
        return io.WriteULong(noTag);
    const bool good = io.WriteULong(tag);
    return io.WriteString(name) && good;
}

bool WriteEvent(IO& io, const SCENE::START_EVENT& event, uint32_t tag, uint32_t noTag)
{
    const SCRIPT_EVENT* found = event.id != -1 ? FindEvent(uint32_t(event.id)) : nullptr;
    if (!found)
        return io.WriteULong(noTag);
    const bool good = io.WriteULong(tag);
    return found->name.Save(io) && good;
}

// The character's level-animation records: the stream of the level
// animations it plays, closed by 'END_' (nothing but 'END_' for a
// character of another kind).
bool WriteLevelAnimations(IO& io, SCENE_CHARACTER* character, FIRST_REFERENCE_LIST* saved)
{
    PLAYER* player = AsPlayer(character);
    return player ? player->SaveExternalAnimations(io, saved) : io.WriteULong(kTagEnd);
}

// Reads a character's level-animation records back against the level's
// animation names (a scene without a level has none for it): the slots
// that waited for them are checked then.
bool ReadLevelAnimations(IO& io, PLAYER& player, SCENE_LEVEL* level, VM_THREAD* thread)
{
    if (!level)
        return player.TakeLentAnimations(player.animations.size(), {});
    static const std::vector<std::string> kNoAnimations;
    LEVEL* levelObject = AsLevel(level);
    if (player.LoadExternalAnimations(io, levelObject ? levelObject->animationNames : kNoAnimations, thread))
        return true;
    RefuseScene("level animations damaged in the save");
    return false;
}

// The scene's writer: one record, failing as the first write fails.
class SCENE_WRITER {
public:
    SCENE_WRITER(SCENE& scene, IO& io, FIRST_REFERENCE_LIST* saved) : m_scene(scene), m_io(io), m_saved(saved) {}

    bool Cameras()
    {
        Tag(kTagCameras);
        const uint32_t textures = uint32_t(m_scene.textures.size() + m_scene.pendingRenderTextures.size());
        Good(m_io.WriteULong(textures));
        for (int32_t i = 0; i < m_scene.textures.size(); ++i) {
            qzcBaseTexture* texture = m_scene.textures[i];
            Good(m_io.WriteString(texture && texture->GetName() ? texture->GetName() : ""));
            Tag(kTagTextureEnd);
        }
        for (const std::string& name : m_scene.pendingRenderTextures) {
            Good(m_io.WriteString(name.c_str()));
            Tag(kTagTextureEnd);
        }
        Good(m_io.WriteULong(uint32_t(m_scene.cameras.size())));
        for (int32_t i = 0; i < m_scene.cameras.size(); ++i) {
            qzcCamera* camera = m_scene.cameras[i];
            const qzsRect& view = camera->GetViewport();
            for (float value : {camera->GetClipNear(), camera->GetClipFar(), camera->GetAspectRatio(), view.x0,
                                view.y0, view.x1, view.y1})
                Good(m_io.WriteFloat(value));
            Good(m_io.WriteULong(camera->GetFlags().word()));
            Good(WriteTagOrName(m_io, kTagTarget, kTagNoTarget, m_scene.RenderTargetName(camera)));
        }
        return m_good;
    }

    bool Data()
    {
        Tag(kTagData);
        Good(m_io.WriteULong(uint32_t(uint64_t(m_scene.creationStamp) >> 32)));
        Good(m_io.WriteLong(int32_t(uint32_t(uint64_t(m_scene.creationStamp)))));
        Good(m_scene.GetName().Save(m_io));
        Good(SaveObject(m_scene.reverb, &m_io, m_saved));
        Good(WriteEvent(m_io, m_scene.padStart, MakeTag('Y', 'P', 'E', 'V'), MakeTag('N', 'P', 'E', 'V')));
        Good(WriteEvent(m_io, m_scene.mouseStart, MakeTag('Y', 'M', 'E', 'V'), MakeTag('N', 'M', 'E', 'V')));
        Good(WriteEvent(m_io, m_scene.restore, MakeTag('Y', 'R', 'E', 'V'), MakeTag('N', 'R', 'E', 'V')));
        Good(m_io.WriteBool(m_scene.frozen != 0));
        for (float value : m_scene.lastRayPoint)
            Good(m_io.WriteFloat(value));
        const qzsColor32 ambient =
            m_scene.GetEngineScene() ? m_scene.GetEngineScene()->GetAmbient() : qzsColor32(1.0f, 1.0f, 1.0f);
        for (float value : {ambient.a, ambient.r, ambient.g, ambient.b})
            Good(m_io.WriteFloat(value));
        Good(m_io.WriteULong(kNoLegacyCameras));
        Good(m_io.WriteULong(uint32_t(m_scene.characters.size())));
        for (SCENE_CHARACTER* character : m_scene.characters) {
            Process(character);
            CameraIndex(character->GetFollowCamera());
        }
        Members(m_scene.interfaces);
        Members(m_scene.objects);
        Members(m_scene.dialogs);
        if (m_scene.level) {
            Tag(kTagLevel);
            Process(m_scene.level);
            CameraIndex(m_scene.level->GetFreeCamera());
        } else {
            Tag(kTagNoLevel);
        }
        Good(m_io.WriteULong(uint32_t(m_scene.characters.size())));
        for (SCENE_CHARACTER* character : m_scene.characters) {
            Process(character);
            if (m_scene.level)
                Good(WriteLevelAnimations(m_io, character, m_saved));
            if (!Link(NodeOf(character), true))
                return false;
        }
        Good(m_io.WriteULong(uint32_t(m_scene.objects.size())));
        for (SCENE_OBJECT* object : m_scene.objects) {
            Process(object);
            Link(NodeOf(object), false);
        }
        return m_good;
    }

    bool LevelCameras()
    {
        LEVEL* level = AsLevel(m_scene.level);
        Tag(kTagLevelCameras);
        Good(m_io.WriteULong(uint32_t(m_scene.cameras.size())));
        for (int32_t i = 0; i < m_scene.cameras.size(); ++i)
            LevelCamera(level, m_scene.cameras[i]);
        qzcScene* engineScene = m_scene.GetEngineScene();
        const int32_t count = engineScene ? engineScene->GetCameraCount() : 0;
        Good(m_io.WriteULong(uint32_t(count)));
        for (int32_t i = 0; i < count; ++i)
            LevelCamera(level, engineScene->GetCamera(i));
        return m_good;
    }

    bool Look()
    {
        const qzcScene* engineScene = m_scene.GetEngineScene();
        const qzcScene* interfaceScene = m_scene.GetInterfaceScene();
        if (!engineScene || !interfaceScene)
            return m_good;
        Tag(kTagLook);
        Good(m_io.WriteULong(uint32_t(engineScene->GetBackgroundColor())));
        Good(m_io.WriteULong(engineScene->GetFlags().word()));
        Good(m_io.WriteULong(interfaceScene->GetFlags().word()));
        return m_good;
    }

    bool End()
    {
        Tag(kTagEnd);
        return m_good;
    }

    void Good(bool wrote) { m_good = wrote && m_good; }
    void Tag(uint32_t tag) { Good(m_io.WriteULong(tag)); }

private:
    void Process(SCRIPTABLE* member) { Good(SaveProcessID(member->GetProcess(), &m_io, m_saved)); }

    template <class T>
    void Members(const std::vector<T*>& list)
    {
        Good(m_io.WriteULong(uint32_t(list.size())));
        for (T* member : list)
            Process(member);
    }

    void CameraIndex(CAMERA_I* controller)
    {
        const int32_t index = IndexOf(m_scene.cameras, controller ? controller->GetCamera() : nullptr);
        if (index < 0) {
            Tag(kTagNoCamera);
            return;
        }
        Tag(kTagCamera);
        Good(m_io.WriteULong(uint32_t(index)));
    }

    void LevelCamera(LEVEL* level, qzcCamera* camera)
    {
        const bool owned = level && camera && level->OwnsMesh(camera);
        Good(WriteTagOrName(m_io, kTagLevel, kTagNoLevel, owned ? (camera->GetName() ? camera->GetName() : "") : nullptr));
    }

    // Where the node hangs; false (after the message) for a character's
    // node under a parent no load could find.
    bool Link(qzcNode* node, bool character)
    {
        qzcBaseNode* parent = node ? node->GetParent() : nullptr;
        if (!parent) {
            Tag(kTagUnderNothing);
            return true;
        }
        if (parent == m_scene.GetEngineScene()) {
            Tag(kTagUnderScene);
            return true;
        }
        const char* parentName = parent->GetName() ? parent->GetName() : "";
        LEVEL* level = AsLevel(m_scene.level);
        if (level && level->OwnsMesh(static_cast<qzcNode*>(parent))) {
            Tag(kTagUnderLevel);
            Good(m_io.WriteString(parentName));
            return true;
        }
        for (SCENE_CHARACTER* holder : m_scene.characters) {
            PLAYER* player = AsPlayer(holder);
            if (player && ModifierHolds(player->nodeModifier, parent)) {
                Tag(kTagUnderCharacter);
                Process(player);
                Good(m_io.WriteString(parentName));
                return true;
            }
        }
        if (character) {
            DebugPrint(kHierarchyFault);
            NoteSaveFailure(std::string("a character hangs under the node \"") + parentName +
                            "\", which no load could find");
            m_good = false;
            return false;
        }
        Tag(kTagUnderOther);
        return true;
    }

    SCENE& m_scene;
    IO& m_io;
    FIRST_REFERENCE_LIST* m_saved;
    bool m_good = true;
};

// The scene's reader: each block of the record, false after the message
// naming the first fault.
class SCENE_READER {
public:
    SCENE_READER(SCENE& scene, IO& io, VM_THREAD* thread) : m_scene(scene), m_io(io), m_thread(thread) {}

    bool Cameras()
    {
        uint32_t count;
        if (!ReadCount(m_io, count, kMaxSavedTextures, kTextureRecordBytes, "textures"))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            char name[kTextureNameBytes];
            uint32_t tag;
            if (!String(name, sizeof name) || !ULong(tag))
                return false;
            MakeRenderTexture(name);
        }
        if (!ReadCount(m_io, count, kMaxSavedCameras, kCameraRecordBytes, "cameras"))
            return false;
        return CameraList(count, true);
    }

    bool Data()
    {
        uint32_t stampHigh;
        int32_t stampLow;
        STRING name;
        if (!ULong(stampHigh) || !m_io.ReadLong(stampLow) || !name.Load(m_io))
            return Damaged();
        m_scene.creationStamp = int64_t((uint64_t(stampHigh) << 32) | uint32_t(stampLow));
        m_scene.SetName(name);
        if (SCENE_HOST* host = GetSceneHost())
            host->RemoveScene(name);
        NATIVE_OBJECT* reverb = LoadObject(&m_io, m_thread);
        if (!reverb || reverb->GetClassRegistration() != &ReverbRegistration) {
            RefuseScene("no reverb in the save");
            return false;
        }
        m_scene.reverb = reverb;
        if (!Event(m_scene.padStart, MakeTag('Y', 'P', 'E', 'V'), MakeTag('N', 'P', 'E', 'V')) ||
            !Event(m_scene.mouseStart, MakeTag('Y', 'M', 'E', 'V'), MakeTag('N', 'M', 'E', 'V')) ||
            !Event(m_scene.restore, MakeTag('Y', 'R', 'E', 'V'), MakeTag('N', 'R', 'E', 'V')))
            return false;
        bool frozen;
        qzsColor32 ambient;
        uint32_t legacyCount;
        if (!m_io.ReadBool(frozen) || !Floats(m_scene.lastRayPoint, 3) || !Floats(&ambient.a, 1) ||
            !Floats(&ambient.r, 1) || !Floats(&ambient.g, 1) || !Floats(&ambient.b, 1))
            return Damaged();
        m_scene.frozen = frozen ? 1 : 0;
        if (m_scene.GetEngineScene())
            m_scene.GetEngineScene()->SetAmbient(ambient);
        if (!ULong(legacyCount))
            return false;
        if (legacyCount != kNoLegacyCameras) {
            if (legacyCount > kMaxSavedCameras || !StreamHolds(m_io, uint64_t(legacyCount) * kLegacyCameraBytes)) {
                RefuseScene("count out of range in the save : cameras");
                return false;
            }
            if (!CameraList(legacyCount, false))
                return false;
        }
        return Characters() && Members(&SCENE::interfaces, SceneInterfaceRegistration(), "interfaces") &&
               Members(&SCENE::objects, &ObjectRegistration, "interactive objects") &&
               Members(&SCENE::dialogs, &DialogRegistration, "dialogues") && Level() && CharacterLinks() &&
               ObjectLinks();
    }

    bool LevelCameras()
    {
        LEVEL* level = AsLevel(m_scene.level);
        if (!m_scene.level) {
            RefuseScene("level cameras without a level in the save");
            return false;
        }
        uint32_t count;
        if (!ReadCount(m_io, count, kMaxSavedCameras, kTagBytes, "level cameras"))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            qzcCamera* camera;
            if (!LevelCamera(level, camera))
                return false;
            if (!camera || int32_t(i) >= m_scene.cameras.size())
                continue;
            qzcCamera* replaced = m_scene.cameras[int32_t(i)];
            camera->SetRenderTarget(replaced->GetRenderTarget());
            for (SCENE::PENDING_TARGET& pending : m_scene.pendingTargets)
                if (pending.camera.get() == replaced)
                    pending.camera = camera;
            m_scene.cameras.set(int32_t(i), camera);
        }
        if (!ReadCount(m_io, count, kMaxSavedCameras, kTagBytes, "engine cameras"))
            return false;
        bool first = true;
        for (uint32_t j = 0; j < count; ++j) {
            qzcCamera* camera;
            if (!LevelCamera(level, camera))
                return false;
            if (!camera && m_lastTag == kTagNoLevel && int32_t(j) < m_scene.cameras.size())
                camera = m_scene.cameras[int32_t(j)];
            if (!camera || !m_scene.GetEngineScene())
                continue;
            if (first)
                m_scene.GetEngineScene()->SetCamera(camera);
            else
                m_scene.GetEngineScene()->AddCamera(camera);
            first = false;
        }
        return true;
    }

    bool Look()
    {
        uint32_t colour, engineFlags, interfaceFlags;
        if (!ULong(colour) || !ULong(engineFlags) || !ULong(interfaceFlags))
            return false;
        if (qzcScene* engineScene = m_scene.GetEngineScene()) {
            engineScene->SetBackgroundColor(qzsColor8(colour));
            engineScene->SetFlags(qzFlags(engineFlags));
        }
        if (qzcScene* interfaceScene = m_scene.GetInterfaceScene())
            interfaceScene->SetFlags(qzFlags(interfaceFlags));
        return true;
    }

private:
    bool Damaged()
    {
        RefuseScene("damaged save");
        return false;
    }
    bool ULong(uint32_t& value) { return m_io.ReadULong(value) || Damaged(); }
    bool String(char* buffer, uint32_t size) { return m_io.ReadString(buffer, size) || Damaged(); }
    bool Floats(float* values, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!m_io.ReadFloat(values[i]))
                return false;
        return true;
    }

    // A render texture of the scene by name: made now when a renderer
    // runs, else when it starts.
    void MakeRenderTexture(const char* name)
    {
        if (qzcGfx* gfx = qzGetGfxHandle()) {
            scene_natives::AddRenderTexture(m_scene, *gfx, name);
            return;
        }
        auto& pending = m_scene.pendingRenderTextures;
        if (std::find(pending.begin(), pending.end(), name) == pending.end())
            pending.push_back(name);
    }

    // The camera renders into the renderer's render texture of that name;
    // an unknown or ordinary texture leaves it on the screen. Without a
    // renderer the name is kept for its start.
    void SetTarget(qzcCamera* camera, const char* name)
    {
        qzcGfx* gfx = qzGetGfxHandle();
        if (!gfx) {
            m_scene.pendingTargets.push_back({qztPtr<qzcCamera>(camera), name});
            return;
        }
        qzcBaseTexture* texture = gfx->FindTexture(name);
        if (scene_views::IsKind(texture, qzCLASS_TextureRender))
            camera->SetRenderTarget(texture);
    }

    // The scene's cameras made again from `count` records, the first one
    // alone in the engine scene's list; a full record also holds the flags
    // word and the render target.
    bool CameraList(uint32_t count, bool full)
    {
        m_scene.RemoveExtraCameras();
        m_scene.cameras.clear();
        m_scene.pendingTargets.clear();
        qzcScene* engineScene = m_scene.GetEngineScene();
        for (uint32_t i = 0; i < count; ++i) {
            qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
            if (!camera)
                return false;
            if (engineScene) {
                if (i == 0)
                    engineScene->SetCamera(camera.get());
                else
                    engineScene->AddCamera(camera.get());
            }
            m_scene.cameras.add(camera.get());
            float values[7];
            if (!Floats(values, 7))
                return Damaged();
            camera->SetClipNear(values[0]);
            camera->SetClipFar(values[1]);
            camera->SetAspectRatio(values[2]);
            camera->SetViewport(qzsRect(values[3], values[4], values[5], values[6]));
            if (!full)
                continue;
            uint32_t flags, tag;
            if (!ULong(flags) || !ULong(tag))
                return false;
            camera->SetFlags(qzFlags(flags));
            if (tag != kTagTarget)
                continue;
            char name[kNodeNameBytes];
            if (!String(name, sizeof name))
                return false;
            SetTarget(camera.get(), name);
        }
        return true;
    }

    bool Event(SCENE::START_EVENT& event, uint32_t tag, uint32_t noTag)
    {
        uint32_t read;
        if (!ULong(read))
            return false;
        if (read == noTag)
            return true;
        if (read != tag) {
            RefuseScene("unknown tag in the save");
            return false;
        }
        STRING name;
        if (!name.Load(m_io))
            return Damaged();
        const SCRIPT_EVENT* found = FindEventByName(name);
        if (!found) {
            RefuseScene(std::string("unknown event in the save : ") + name.ToUtf8().get());
            return false;
        }
        event.id = int32_t(found->id);
        return true;
    }

    // The owner of a process reference, of the class registered as
    // `registration`.
    NATIVE_OBJECT* Member(const CLASS_REGISTRATION* registration, const char* what)
    {
        PROCESS_ID* process = LoadProcessID(&m_io, m_thread);
        NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
        if (!owner) {
            // Why the reference loaded nothing, when its reader said; kept
            // for the message of the failed load too.
            const std::string why = TakeSaveFailure();
            RefuseScene(std::string("member not found in the save : ") + what + (why.empty() ? "" : " (" + why + ")"));
            if (!why.empty())
                NoteSaveFailure(why);
            return nullptr;
        }
        if (owner->GetClassRegistration() != registration) {
            RefuseScene(std::string("member of the wrong class in the save : ") + what);
            return nullptr;
        }
        return owner;
    }

    // An index of the scene's camera list ('YCAM') or none ('NCAM').
    bool CameraIndex(CAMERA_I* controller)
    {
        uint32_t tag, index;
        if (!ULong(tag))
            return false;
        if (tag == kTagNoCamera)
            return true;
        if (tag != kTagCamera) {
            RefuseScene("unknown tag in the save");
            return false;
        }
        if (!ULong(index))
            return false;
        if (index >= uint32_t(m_scene.cameras.size())) {
            RefuseScene("camera index out of range in the save");
            return false;
        }
        if (controller) {
            // The cameras' places are their controllers' to keep.
            controller->SetCamera(m_scene.cameras[int32_t(index)]);
            controller->Place();
        }
        return true;
    }

    // A member made for another scene (a process reference written in
    // full that a record of that scene had read first) stays that scene's:
    // refused, since a refused or deleted scene deletes its members.
    template <class T>
    bool OfThisScene(const T* member, const char* what)
    {
        if (member->GetScene() == &m_scene)
            return true;
        RefuseScene(std::string("member of another scene in the save : ") + what);
        return false;
    }

    // Appends a member not in the list yet. The list's members are
    // indexed, so a save of many members is checked in one pass; the index
    // is taken again from the list when another list is read or something
    // else changed the list's length.
    template <class T>
    bool Append(std::vector<T*>& list, T* member, const char* what)
    {
        if (m_indexedList != &list || m_indexedLength != list.size()) {
            m_indexedList = &list;
            m_indexed.clear();
            m_indexed.insert(list.begin(), list.end());
        }
        if (!m_indexed.insert(member).second) {
            RefuseScene(std::string("member listed twice in the save : ") + what);
            return false;
        }
        list.push_back(member);
        m_indexedLength = list.size();
        return true;
    }

    bool Characters()
    {
        uint32_t count;
        if (!ReadCount(m_io, count, SCENE::kMaxCharacters, kReferenceBytes, "characters"))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            PLAYER* player = AsPlayer(Member(&PlayerRegistration, "characters"));
            if (!player || !OfThisScene(player, "characters") ||
                !Append<SCENE_CHARACTER>(m_scene.characters, player, "characters") ||
                !CameraIndex(player->GetFollowCamera()))
                return false;
        }
        return true;
    }

    // Reads a member list of the scene (`list`, a list every playable
    // scene has). A member another scene lists already is refused: a scene
    // deletes the members it lists, so one taken from another scene (made
    // by a process reference written in full that loaded that scene) would
    // be deleted under it.
    template <class T, class OWNER>
    bool Members(std::vector<T*> OWNER::*list, const CLASS_REGISTRATION* registration, const char* what)
    {
        uint32_t count;
        if (!ReadCount(m_io, count, kMaxSavedMembers, kReferenceBytes, what))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            NATIVE_OBJECT* member = Member(registration, what);
            if (!member)
                return false;
            T* taken = static_cast<T*>(static_cast<SCRIPTABLE*>(member));
            if (ListedByAnotherScene(list, taken) ||
                (registration == &ObjectRegistration && !OfThisScene(AsObject(member), what))) {
                RefuseScene(std::string("member of another scene in the save : ") + what);
                return false;
            }
            if (!Append<T>(m_scene.*list, taken, what))
                return false;
        }
        return true;
    }

    // Whether another playable scene of the engine lists the member in its
    // `list`. The other scenes' members are indexed once, and again only
    // when a load made or dropped a scene or changed their lists' lengths.
    template <class T, class OWNER>
    bool ListedByAnotherScene(std::vector<T*> OWNER::*list, const T* member)
    {
        SCENE_HOST* host = GetSceneHost();
        if (!host)
            return false;
        // Which lists, of which lengths, the index holds.
        std::vector<const void*> key{&(m_scene.*list)};
        for (ABSTRACT_SCENE* other : host->GetScenes())
            if (other != &m_scene && other->GetClassRegistration() == &SceneRegistration) {
                const std::vector<T*>& listed = static_cast<SCENE*>(other)->*list;
                key.push_back(&listed);
                key.push_back(reinterpret_cast<const void*>(listed.size()));
            }
        if (m_othersKey != key) {
            m_othersKey = key;
            m_others.clear();
            for (size_t i = 1; i < key.size(); i += 2) {
                const auto* listed = static_cast<const std::vector<T*>*>(key[i]);
                m_others.insert(listed->begin(), listed->end());
            }
        }
        return m_others.count(member) != 0;
    }

    bool Level()
    {
        uint32_t tag;
        if (!ULong(tag))
            return false;
        if (tag == kTagNoLevel)
            return true;
        if (tag != kTagLevel) {
            RefuseScene("unknown tag in the save");
            return false;
        }
        LEVEL* level = AsLevel(Member(&LevelRegistration, "level"));
        if (!level || !OfThisScene(level, "level"))
            return false;
        if (m_scene.level != level)
            m_scene.SetLevel(level);
        return CameraIndex(level->GetFreeCamera());
    }

    bool CharacterLinks()
    {
        uint32_t count;
        if (!ReadCount(m_io, count, SCENE::kMaxCharacters, kReferenceBytes, "character links"))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            PLAYER* player = AsPlayer(Member(&PlayerRegistration, "character links"));
            if (!player || !ReadLevelAnimations(m_io, *player, m_scene.level, m_thread) ||
                !Link(player->rootNode.get(), false))
                return false;
        }
        return true;
    }

    bool ObjectLinks()
    {
        uint32_t count;
        if (!ReadCount(m_io, count, kMaxSavedMembers, kReferenceBytes, "object links"))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            OBJECT* object = AsObject(Member(&ObjectRegistration, "object links"));
            if (!object || !Link(object->node.get(), true))
                return false;
        }
        return true;
    }

    // Hangs the node where its record says ('AUTO' only for an object).
    bool Link(qzcNode* node, bool object)
    {
        uint32_t tag;
        if (!ULong(tag))
            return false;
        if (tag == kTagUnderOther && object)
            return true;
        if (tag == kTagUnderScene) {
            if (node)
                m_scene.AttachNode(node);
            return true;
        }
        if (tag == kTagUnderNothing) {
            UnlinkNode(node);
            return true;
        }
        qzcNode* parent = nullptr;
        char name[kNodeNameBytes];
        if (tag == kTagUnderLevel) {
            LEVEL* level = AsLevel(m_scene.level);
            if (!level) {
                RefuseScene("level link without a level in the save");
                return false;
            }
            if (!String(name, sizeof name))
                return false;
            parent = level->FindMesh(name);
        } else if (tag == kTagUnderCharacter) {
            PLAYER* holder = AsPlayer(Member(&PlayerRegistration, "character links"));
            if (!holder || !String(name, sizeof name))
                return false;
            parent = holder->nodeModifier ? FindNodeInList(name, holder->nodeModifier->Nodes()) : nullptr;
        } else {
            RefuseScene("unknown tag in the save");
            return false;
        }
        if (!parent) {
            RefuseScene(std::string("node not found in the save : ") + name);
            return false;
        }
        if (node && node != parent)
            node->Link(parent);
        return true;
    }

    // One entry of the level's camera block: the level mesh camera a
    // 'YLEV' names (null when there is none of that name or it is no
    // camera), null for 'NLEV'.
    bool LevelCamera(LEVEL* level, qzcCamera*& camera)
    {
        camera = nullptr;
        if (!ULong(m_lastTag))
            return false;
        if (m_lastTag == kTagNoLevel)
            return true;
        if (m_lastTag != kTagLevel) {
            RefuseScene("unknown tag in the save");
            return false;
        }
        char name[kNodeNameBytes];
        if (!String(name, sizeof name))
            return false;
        qzcNode* mesh = level ? level->FindMesh(name) : nullptr;
        if (scene_views::IsKind(mesh, qzCLASS_Camera))
            camera = static_cast<qzcCamera*>(mesh);
        return true;
    }

    SCENE& m_scene;
    IO& m_io;
    VM_THREAD* m_thread;
    uint32_t m_lastTag = 0;
    // The members of the list Append fills (see there).
    const void* m_indexedList = nullptr;
    size_t m_indexedLength = 0;
    std::unordered_set<const void*> m_indexed;
    // The members of the other scenes' lists (see ListedByAnotherScene).
    std::vector<const void*> m_othersKey;
    std::unordered_set<const void*> m_others;
};

} // namespace

const char* SCENE::RenderTargetName(qzcCamera* camera) const
{
    if (qzcBaseTexture* target = camera->GetRenderTarget())
        return target->GetName() ? target->GetName() : "";
    for (const PENDING_TARGET& pending : pendingTargets)
        if (pending.camera.get() == camera)
            return pending.texture.c_str();
    return nullptr;
}

void SCENE::MakePendingRenderTextures(qzcGfx& gfx)
{
    std::vector<std::string> names;
    names.swap(pendingRenderTextures);
    for (const std::string& name : names)
        scene_natives::AddRenderTexture(*this, gfx, name);
    std::vector<PENDING_TARGET> targets;
    targets.swap(pendingTargets);
    for (PENDING_TARGET& pending : targets) {
        qzcBaseTexture* texture = gfx.FindTexture(pending.texture.c_str());
        if (scene_views::IsKind(texture, qzCLASS_TextureRender))
            pending.camera->SetRenderTarget(texture);
    }
}

bool SCENE::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    SCENE_WRITER writer(*this, io, saved);
    writer.Tag(kTagSceneSuper);
    writer.Good(SCRIPTABLE::Save(io, saved));
    if (!writer.Cameras() || !writer.Data())
        return false;
    if (level && !writer.LevelCameras())
        return false;
    return writer.Look() && writer.End();
}

NATIVE_OBJECT* SCENE::Load(IO& io, VM_THREAD* thread)
{
    LOADING_SCENE_SCOPE loading(this);
    SCENE_READER reader(*this, io, thread);
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag)) {
            RefuseScene("damaged save");
            return nullptr;
        }
        bool read = false;
        switch (tag) {
        case kTagEnd: {
            SCENE_HOST* host = GetSceneHost();
            if (host && !host->AddScene(this)) {
                RefuseScene("a scene of this name is listed already");
                return nullptr;
            }
            return this;
        }
        case kTagSceneSuper:
            read = SCRIPTABLE::Load(io, thread) != nullptr;
            if (!read)
                RefuseScene("damaged save");
            break;
        case kTagCameras:
            read = reader.Cameras();
            break;
        case kTagData:
            read = reader.Data();
            break;
        case kTagLevelCameras:
            read = reader.LevelCameras();
            break;
        case kTagLook:
            read = reader.Look();
            break;
        default:
            RefuseScene("unknown tag in the save");
            break;
        }
        if (!read)
            return nullptr;
    }
}
