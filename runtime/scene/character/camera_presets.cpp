// A character's camera presets: one preset read from a script list, its
// save stream, the character's sorted preset list, the preset the follow
// camera places itself from, and the timeline a character hands to all its
// presets.
//
// What always holds: the preset list stays in ascending order (a new preset
// goes before the first of equal or greater order); a preset's angles and
// field of view are degrees; a list a preset refuses leaves nothing added.
// Main thread.
#include "runtime/scene/character/camera_player.h"

#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/navigation/displayable.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/values/list.h"

namespace {

// The presets' conversion of list angles (radians) to degrees.
constexpr float kRadiansToDegrees = 180.0f / 3.14159f;
constexpr uint32_t kListItems = 8;

constexpr uint32_t kTagNode = MakeTag('N', 'O', 'D', 'E');
// The longest node name a preset stream carries, its NUL included.
constexpr uint32_t kMaxNodeName = 1024;

// Reads items 0 to 6 of a preset list in turn, storing each once checked
// (a refused item leaves the earlier ones stored); item 6 is converted only
// when asked.
bool ReadPresetList(CAMERA_DATAS& preset, LIST* list, bool convertExtra)
{
    if (!list || list->Count() != kListItems)
        return false;
    float* fields[] = {&preset.offset[0], &preset.offset[1], &preset.offset[2], &preset.distance,
                       &preset.yaw,       &preset.pitch,     &preset.extra};
    for (uint32_t i = 0; i < 7; ++i) {
        const SCRIPT_VALUE& item = list->At(i);
        if (!item.IsNumber())
            return false;
        const bool angle = i == 4 || i == 5 || (i == 6 && convertExtra);
        *fields[i] = angle ? item.AsFloat() * kRadiansToDegrees : item.AsFloat();
    }
    return true;
}

} // namespace

const CAMERA_DATAS DEFAULT_CAMERA_PRESET;

bool CAMERA_DATAS::SetFromList(uint32_t presetId, LIST* list, uint32_t presetOrder)
{
    id = presetId;
    if (!ReadPresetList(*this, list, true))
        return false;
    order = presetOrder;
    return true;
}

bool CAMERA_DATAS::SetParameters(LIST* list) { return ReadPresetList(*this, list, false); }

bool CAMERA_DATAS::Save(IO& io) const
{
    bool ok = true;
    if (node) {
        ok = io.WriteUInt(kTagNode) && ok;
        ok = io.WriteString(node->GetName() ? node->GetName() : "") && ok;
    }
    ok = io.WriteUInt(kTagData) && ok;
    ok = io.WriteFloat(fov) && ok;
    ok = io.WriteUInt(id) && ok;
    ok = io.WriteUInt(order) && ok;
    for (float value : {offset[0], offset[1], offset[2], yaw, pitch, roll, distance, extra})
        ok = io.WriteFloat(value) && ok;
    ok = timelineName.Save(io) && ok;
    return io.WriteUInt(kTagEnd) && ok;
}

bool CAMERA_DATAS::Load(IO& io, const qztPtrArray<qzcNode>& nodes)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagNode) {
            node = nullptr;
            char name[kMaxNodeName];
            if (!io.ReadString(name, sizeof name))
                return false;
            for (int32_t i = 0; i < nodes.size() && !node; ++i)
                if (nodes[i] && nodes[i]->GetName() && std::strcmp(nodes[i]->GetName(), name) == 0)
                    node = nodes[i];
            return node.get() != nullptr;
        }
        if (tag != kTagData)
            return false;
        float* fields[] = {&offset[0], &offset[1], &offset[2], &yaw, &pitch, &roll, &distance, &extra};
        if (!io.ReadFloat(fov) || !io.ReadUInt(id) || !io.ReadUInt(order))
            return false;
        for (float* field : fields)
            if (!io.ReadFloat(*field))
                return false;
        return timelineName.Load(io);
    });
}

const CAMERA_DATAS& PLAYER::GetCameraPreset(int32_t index) const
{
    if (cameraPresets.empty())
        return DEFAULT_CAMERA_PRESET;
    if (lockedCameraId == kNoLock)
        return index >= 0 && size_t(index) < cameraPresets.size() ? cameraPresets[size_t(index)]
                                                                    : cameraPresets.front();
    for (const CAMERA_DATAS& preset : cameraPresets)
        if (preset.id == uint32_t(lockedCameraId))
            return preset;
    return cameraPresets.front();
}

CAMERA_DATAS* PLAYER::FindCameraPreset(uint32_t id)
{
    for (CAMERA_DATAS& preset : cameraPresets)
        if (preset.id == id)
            return &preset;
    return nullptr;
}

bool PLAYER::AddCameraPreset(uint32_t id, LIST* list, uint32_t order)
{
    CAMERA_DATAS preset;
    if (!preset.SetFromList(id, list, order))
        return false;
    preset.timelineName = timelineName;
    size_t at = 0;
    while (at < cameraPresets.size() && cameraPresets[at].order < order)
        ++at;
    cameraPresets.insert(cameraPresets.begin() + long(at), preset);
    return true;
}

void PLAYER::AttachTimeline(const STRING& name)
{
    timelineName = name;
    for (CAMERA_DATAS& preset : cameraPresets)
        preset.timelineName = name;
    camera.Update();
}
