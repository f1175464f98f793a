// The save-game seeds: a level with mesh records, items, timelines, a
// user matrix and its free camera; a character with a pad, a path, camera
// presets, a morph set, sounds and level animation records behind its
// stream; a scene with its level, two characters, a second camera and a
// character following one. Levels and characters are saved by their own
// writers as their targets save again what they loaded, and must load
// whole into a new object the way their targets read them; scenes are
// saved as a value naming their process and must load back through it.
// Process references are written in full, every process running the hero
// program. The targets run without a game
// engine: mesh, skin and animation files load nothing there, so a seed
// names no animation a load would have to open.
#include "tests/fuzz/save_game_seeds.h"

#include <filesystem>
#include <system_error>

#include "engine/Halvek.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/input/key_control.h"
#include "runtime/services/input/pad.h"
#include "runtime/level/level.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace save_game_seeds {

namespace {

BYTES Saved(IO_MEM& io) { return BYTES(io.GetData(), io.GetData() + io.GetSize()); }

// The hero program's compiled form in a file, which members load as their
// script (their own loaders look for script files by name).
class HERO_FILE {
public:
    HERO_FILE() : m_folder(MakeFuzzFolder("save-seeds")), m_path(m_folder + "/Hero")
    {
        const std::vector<uint8_t> form = CompiledFuzzHero();
        WriteFuzzFile(m_path, form.data(), form.size());
    }
    ~HERO_FILE()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    HERO_FILE(const HERO_FILE&) = delete;
    HERO_FILE& operator=(const HERO_FILE&) = delete;

    // The member runs the hero program under its name; false when it does
    // not.
    bool Run(SCRIPTABLE& member) const
    {
        member.m_name = STRING("Hero");
        SCRIPT* program = member.LoadScriptFile(m_path.c_str(), nullptr);
        return program && program->Prepare() && program->Run(MainVMThread);
    }

private:
    std::string m_folder;
    std::string m_path;
};

// The object's record as its target saves again what it loaded.
BYTES Record(NATIVE_OBJECT& object)
{
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    object.Save(io, &saved);
    ClearRemapTables();
    return Saved(io);
}

// Whether a new object reads the whole record; `more` reads what follows
// the record (the character target's level animations) and answers
// whether it read.
template <typename MORE>
bool LoadsWhole(NATIVE_OBJECT* reader, const BYTES& bytes, MORE more)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    const bool read = reader->Load(in, MainVMThread) != nullptr && more(reader, in) && in.Tell() == bytes.size();
    DeleteLoadedOwners();
    if (auto* scripted = dynamic_cast<SCRIPTABLE*>(reader))
        scripted->DeleteLater();
    FlushDeletedObjects();
    ClearRemapTables();
    return read;
}

bool Nothing(NATIVE_OBJECT*, IO&) { return true; }

MATRIX_3X4* Matrix(float shift)
{
    auto* matrix = static_cast<MATRIX_3X4*>(FindClassRegistration("MATRIX_3X4")->create());
    SCRIPT_VALUE number;
    for (uint16_t field = 0; field < 12; ++field) {
        number.SetFloat(float(field % 4 == 0) + shift * float(field));
        matrix->SetField(field, &number, MainVMThread);
    }
    return matrix;
}

// Two placement points, a zone of three points, a path over the points, a
// timeline along it, a user matrix, the free camera moved, a sound holder.
void FillLevelItems(LEVEL& level)
{
    level.NewPlacementPoint(STRING("p1"), qzsPoint3f(1.0f, 2.0f, 3.0f));
    level.NewPlacementPoint(STRING("p2"), qzsPoint3f(4.0f, 5.0f, 6.0f));
    level.placementPoints[1]->spawn = 1;
    level.spawnCursor = 1;
    level.NewZone(STRING("z1"));
    for (const qzsPoint3f& p : {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(10.0f, 0.0f, 0.0f),
                                qzsPoint3f(10.0f, 10.0f, 0.0f)})
        level.AddZonePoint(STRING("z1"), p);
    level.currentZone = 0;
    auto* path = static_cast<PATH*>(PATH::Create());
    for (PLACEMENT_POINT* point : level.placementPoints)
        path->AddPoint(point);
    level.paths.push_back(path);
    auto* timeline = static_cast<TIMELINE*>(TIMELINE::Create());
    timeline->cameraPath = path;
    timeline->fovRange[0] = 0.5f;
    timeline->fovRange[1] = 1.2f;
    level.timelines.push_back(timeline);
    if (level.nodeModifier)
        level.nodeModifier->AddUserMatrix(Matrix(0.25f));
    level.freeCamera.SetTarget(qzsPoint3f(7.0f, 8.0f, 9.0f));
    level.freeCamera.SetAngles(0.5f, 0.25f, 0.125f);
    level.soundObject = static_cast<SOUND_NATIVE_OBJECT*>(SOUND_NATIVE_OBJECT::Create());
}

// An engine scene of that name, as a loaded mesh file's record holds it.
MESH_RECORD* MeshRecord(const char* name)
{
    auto* record = new MESH_RECORD();
    record->scene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    record->scene->SetName(name);
    return record;
}

// A pad with the keyboard, a path, two camera presets, a morph set with a
// form, sounds, a shape named, a node modifier with a user matrix, and
// the blending state.
void FillCharacter(PLAYER& player)
{
    player.characterName = STRING("hero");
    player.pad = PAD::Create();
    player.pad->SetController(new KEY_CONTROL(), true);
    player.path = static_cast<PATH*>(PATH::Create());
    player.pathId = STRING("w1");
    player.cameraPresets.resize(2);
    player.cameraPresets[1].id = 3;
    player.cameraPresets[1].distance = 250.0f;
    player.cameraPresets[1].timelineName = STRING("t1");
    MORPH_SET morph;
    morph.indices = {0, 2};
    MORPH_FORM form;
    form.points = {qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 1.0f, 0.0f)};
    form.weight = 0.5f;
    morph.forms.push_back(form);
    player.morphSets.push_back(morph);
    player.sounds = static_cast<SOUND_NATIVE_OBJECT*>(SOUND_NATIVE_OBJECT::Create());
    player.timelineName = STRING("t1");
    player.skinName = STRING("hero.qzs");
    const STRING shape("capsule");
    player.shapeType.SetStringCopy(&shape);
    player.animationVelocity[0] = 2.0f;
    player.blendPreviousFrames = 4.0f;
    if (player.nodeModifier)
        player.nodeModifier->AddUserMatrix(Matrix(0.5f));
}

// Level animation records behind the character's stream, as the target
// reads them against its level list ("walk.qzs", "run.qzs"): each read
// whole, then skipped (no skin plays them).
BYTES LevelAnimations()
{
    auto* holder = new PLAYER(nullptr, true);
    for (const char* name : {"walk.qzs", "run.qzs", "jump.qzs"}) {
        holder->animations.emplace_back();
        CHARACTER_ANIMATION& record = holder->animations.back();
        record.SetName(name);
        record.externalKey = int32_t(holder->animations.size() - 1);
        record.currentFrame = 12.0f;
        record.loopPoint = 3;
    }
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    holder->SaveExternalAnimations(io, &saved);
    ClearRemapTables();
    holder->animations.clear();
    holder->DeleteLater();
    FlushDeletedObjects();
    return Saved(io);
}

} // namespace

std::vector<BYTES> Levels(std::vector<std::string>& failures)
{
    SetScriptSourceLoader(LoadHeroForAnyName);
    const HERO_FILE hero;
    std::vector<BYTES> seeds;
    for (int variant = 0; variant < 3; ++variant) {
        auto* level = new LEVEL(nullptr);
        if (!hero.Run(*level))
            failures.push_back("a level does not run the hero program");
        if (variant > 0)
            FillLevelItems(*level);
        if (variant == 2) {
            // Two mesh files; their scenes do not load where no engine runs.
            level->records.push_back(MeshRecord("room.qz"));
            level->records.push_back(MeshRecord("props.qz"));
        }
        const BYTES bytes = Record(*level);
        level->DeleteLater();
        FlushDeletedObjects();
        if (!LoadsWhole(new LEVEL(nullptr), bytes, Nothing))
            failures.push_back("level seed " + std::to_string(variant) + " does not load back");
        seeds.push_back(bytes);
    }
    return seeds;
}

std::vector<BYTES> Characters(std::vector<std::string>& failures)
{
    SetScriptSourceLoader(LoadHeroForAnyName);
    const BYTES animations = LevelAnimations();
    const std::vector<std::string> levelList = {"walk.qzs", "run.qzs"};
    const HERO_FILE hero;
    std::vector<BYTES> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        auto* player = new PLAYER(nullptr, true);
        if (!hero.Run(*player))
            failures.push_back("a character does not run the hero program");
        if (variant > 0)
            FillCharacter(*player);
        BYTES bytes = Record(*player);
        bytes.insert(bytes.end(), animations.begin(), animations.end());
        player->DeleteLater();
        FlushDeletedObjects();
        const bool read = LoadsWhole(new PLAYER(nullptr, true), bytes, [&](NATIVE_OBJECT* reader, IO& in) {
            return static_cast<PLAYER*>(reader)->LoadExternalAnimations(in, levelList, MainVMThread);
        });
        if (!read)
            failures.push_back("character seed " + std::to_string(variant) + " does not load back");
        seeds.push_back(bytes);
    }
    return seeds;
}

// A dialogue and an interactive object of no scene running the hero
// program, as the dialogue and object targets read them.
std::vector<BYTES> Members(const char* what, SCRIPTABLE* (*make)(), std::vector<std::string>& failures)
{
    SetScriptSourceLoader(LoadHeroForAnyName);
    const HERO_FILE hero;
    SCRIPTABLE* member = make();
    if (!hero.Run(*member))
        failures.push_back(std::string("a ") + what + " does not run the hero program");
    const BYTES bytes = Record(*member);
    member->DeleteLater();
    FlushDeletedObjects();
    if (!LoadsWhole(make(), bytes, Nothing))
        failures.push_back(std::string("the ") + what + " seed does not load back");
    return {bytes};
}

std::vector<BYTES> Dialogs(std::vector<std::string>& failures)
{
    return Members("dialogue", [] { return static_cast<SCRIPTABLE*>(new DIALOG(nullptr)); }, failures);
}

std::vector<BYTES> Objects(std::vector<std::string>& failures)
{
    return Members("object", [] { return static_cast<SCRIPTABLE*>(new OBJECT(nullptr)); }, failures);
}

std::vector<BYTES> Scenes(std::vector<std::string>& failures)
{
    SetScriptSourceLoader(LoadHeroForAnyName);
    const HERO_FILE hero;
    std::vector<BYTES> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        auto* scene = new SCENE();
        bool ran = hero.Run(*scene);
        if (variant > 0) {
            auto* level = new LEVEL(scene);
            ran = hero.Run(*level) && ran;
            FillLevelItems(*level);
            scene->SetLevel(level);
            qztPtr<qzcCamera> second(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
            second->SetName("second");
            scene->AddCamera(second.get());
            for (int i = 0; i < 2; ++i) {
                PLAYER* character = scene->CreatePlayer(i == 0);
                ran = character && hero.Run(*character) && ran;
                if (character)
                    FillCharacter(*character);
            }
            if (!scene->characters.empty())
                scene->AssignCamera(scene->GetCameraCount() - 1, scene->characters[0]->GetFollowCamera());
        }
        if (!ran)
            failures.push_back("a scene or one of its members does not run the hero program");
        // As `_SaveData` saves a value naming the scene's process.
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        SaveProcessID(scene->GetProcess(), &io, &saved);
        ClearRemapTables();
        const BYTES bytes = Saved(io);
        scene->DeleteLater();
        FlushDeletedObjects();
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
        auto* loaded = process ? dynamic_cast<SCENE*>(process->GetOwner()) : nullptr;
        if (!loaded || in.Tell() != bytes.size() || loaded->characters.size() != (variant > 0 ? 2u : 0u) ||
            (variant > 0 && !loaded->GetLevel()))
            failures.push_back("scene seed " + std::to_string(variant) + " does not load back");
        DeleteLoadedOwners();
        FlushDeletedObjects();
        ClearRemapTables();
        seeds.push_back(bytes);
    }
    return seeds;
}

} // namespace save_game_seeds
