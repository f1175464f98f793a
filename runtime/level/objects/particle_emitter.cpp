// The particle emitter's object side: construction with its engine
// emitter, the class record and descriptor, and the save stream (see
// particle_emitter.h).
#include "runtime/level/objects/particle_emitter.h"

#include <new>
#include <string>
#include <vector>

#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// Saves one emitter's settings as a tagged record and loads them back, and gives the script side
// its factory and descriptor. Save asks the engine emitter for its settings and writes them in a
// fixed order; Load has ReadSettings fill one SETTINGS for each record and touches the emitter
// only after the end tag has been read. Nothing in the stream names a field, so Save and
// ReadSettings must keep the same order and widths. Texture names belong to the emitter's first
// material, the other settings to the emitter itself.
constexpr uint32_t kTagRecord = MakeTag('D', 'A', 'T', 'A');

// Four values of any type, then three numbers.
const ITEM_TYPE kParticleEmitterFields[] = {{TYPE_UNKNOWN, ""}, {TYPE_UNKNOWN, ""}, {TYPE_UNKNOWN, ""}, {TYPE_UNKNOWN, ""},
                             {TYPE_NUMERIC, ""}, {TYPE_NUMERIC, ""}, {TYPE_NUMERIC, ""}, {TYPE_NONE, ""}};

NATIVE_FUNCTION* g_particleEmitterDescriptor = nullptr;

// Everything a record carries, read whole before any of it is applied.
struct SETTINGS {
    std::vector<std::string> textures;
    bool active = false;
    qzsPoint3f direction, positionVariation, directionVariation;
    int32_t density = 0;
    float emitRate = 0.0f;
    int32_t color = 0;
    float emitDuration = 0.0f;
    uint8_t blendMode = 0;
    int32_t size[2] = {0, 0};
    float orientation[2] = {0.0f, 0.0f};
    float angularSpeed[2] = {0.0f, 0.0f};
    float life[2] = {0.0f, 0.0f};
};

// Takes the fields in the order Save writes them. On false, s is partly filled and must be thrown
// away.
bool ReadSettings(IO& io, SETTINGS& s)
{
    uint32_t count;
    if (!io.ReadULong(count))
        return false;
    // Each name takes at least its zero byte: a count beyond what is left
    // of the stream fails at its first missing name.
    for (uint32_t i = 0; i < count; ++i) {
        // Room for 255 characters and the zero.
        char name[PARTICLE_EMITTER::kSavedNameBytes];
        if (!io.ReadString(name, sizeof name))
            return false;
        s.textures.emplace_back(name);
    }
    // Each later read stands to the right of good, so after a failed group no further one is
    // tried.
    bool good = io.ReadBool(s.active);
    good = good && ReadPoint3(io, &s.direction) && ReadPoint3(io, &s.positionVariation) &&
           ReadPoint3(io, &s.directionVariation);
    good = good && io.ReadInt(s.density) && io.ReadFloat(s.emitRate) && io.ReadInt(s.color) &&
           io.ReadFloat(s.emitDuration) && io.ReadUChar(s.blendMode) && io.ReadInt(s.size[0]) &&
           io.ReadInt(s.size[1]);
    // The order is orientation, angular speed, life time, as in the pairs of Save.
    for (float* pair : {s.orientation, s.angularSpeed, s.life})
        good = good && io.ReadFloat(pair[0]) && io.ReadFloat(pair[1]);
    return good;
}

} // namespace

CLASS_REGISTRATION ParticleEmitterRegistration = {ConstructInPlace<PARTICLE_EMITTER>, "PARTICLE_EMITTER", PARTICLE_EMITTER::Create};

// The reads of y and z stand to the left of good, so they run even when an earlier one failed. The
// point is complete only when the result is true.
bool ReadPoint3(IO& io, qzsPoint3f* point)
{
    bool good = io.ReadFloat(point->x);
    good = io.ReadFloat(point->y) && good;
    return io.ReadFloat(point->z) && good;
}

// qzCreate may give no emitter, so the code that uses m_emitter tests it first.
PARTICLE_EMITTER::PARTICLE_EMITTER()
    : m_emitter(static_cast<qzcParticleEmitter*>(qzCreate(qzCLASS_ParticleEmitter)))
{
    if (m_emitter)
        m_emitter->InitGfx(1, nullptr);
}

PARTICLE_EMITTER::~PARTICLE_EMITTER()
{
    // Gives up the counted engine reference here, before the two calls below, not later when the
    // members are destroyed.
    m_emitter = nullptr;
    EndNativeCall();
    OnChange().Clear();
}

NATIVE_OBJECT* PARTICLE_EMITTER::Create() { return NewInArena<PARTICLE_EMITTER>(); }

CLASS_REGISTRATION* PARTICLE_EMITTER::Registration() { return &ParticleEmitterRegistration; }

NATIVE_FUNCTION& PARTICLE_EMITTER::Descriptor()
{
    return value_natives::StaticDescriptor(g_particleEmitterDescriptor, ParticleEmitterNatives, kParticleEmitterFields, kClassName, Create);
}

void RegisterParticleEmitterClass(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PARTICLE_EMITTER::Descriptor()); }

void PARTICLE_EMITTER::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { RegisterParticleEmitterClass(natives); }

qzcMaterial* PARTICLE_EMITTER::FirstMaterial() const
{
    if (!m_emitter || m_emitter->GetMaterials().size() == 0)
        return nullptr;
    return m_emitter->GetMaterials()[0];
}

// ---- the save stream

bool PARTICLE_EMITTER::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    if (!m_emitter)
        return false;  // the engine library made none
    const qzcParticleEmitter& e = *m_emitter;
    bool good = io.WriteULong(kTagRecord);
    qzcMaterial* material = FirstMaterial();
    // Without a material the count is 0 and no names follow, which ReadSettings accepts as an
    // empty list.
    const int32_t slots = material ? material->GetTextureCount() : 0;
    // The write stands to the left of good and so runs even after an earlier failure; good only
    // remembers that one failed.
    good = io.WriteULong(uint32_t(slots)) && good;
    for (int32_t i = 0; i < slots; ++i) {
        qzcBaseTexture* texture = material->GetTexture(i);
        // A slot without a texture still writes a string, because the position in the list is the
        // channel. With textures in slots 0 and 2 only, three strings are written and the last
        // returns to channel 2.
        const char* name = texture && texture->GetName() ? texture->GetName() : "";
        good = io.WriteString(name) && good;
    }
    good = io.WriteChar(int8_t(e.IsEmitterActive())) && good;
    for (const qzsPoint3f& p : {e.GetDirection(), e.GetPositionVariation(), e.GetDirectionVariation()})
        good = io.WriteFloat(p.x) && io.WriteFloat(p.y) && io.WriteFloat(p.z) && good;
    good = io.WriteInt(int32_t(e.GetDensity())) && good;
    good = io.WriteFloat(e.GetEmitRate()) && good;
    good = io.WriteInt(int32_t(e.GetParticleColor())) && good;
    good = io.WriteFloat(e.GetEmitDuration()) && good;
    good = io.WriteChar(int8_t(e.GetBlendMode())) && good;
    uint32_t size[2];
    e.GetParticleSize(&size[0], &size[1]);
    good = io.WriteInt(int32_t(size[0])) && io.WriteInt(int32_t(size[1])) && good;
    float pairs[3][2];
    e.GetOrientation(&pairs[0][0], &pairs[0][1]);
    e.GetAngularSpeed(&pairs[1][0], &pairs[1][1]);
    e.GetParticleLifeTime(&pairs[2][0], &pairs[2][1]);
    for (const float* pair : pairs)
        good = io.WriteFloat(pair[0]) && io.WriteFloat(pair[1]) && good;
    return io.WriteULong(kTagEnd) && good;
}

// Several records are applied in stream order, so the last one wins; an end tag straight away is a
// success that changes nothing.
NATIVE_OBJECT* PARTICLE_EMITTER::Load(IO& io, VM_THREAD*)
{
    std::vector<SETTINGS> records;
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag)) {
            DebugPrint("ParticleEmitter: save record without its end, not loaded\n");
            return nullptr;
        }
        if (tag == kTagEnd)
            break;
        // Anything but a record is a damaged stream: what follows could not
        // be read as the next object.
        if (tag != kTagRecord) {
            DebugPrint("ParticleEmitter: unknown record in the save, not loaded\n");
            return nullptr;
        }
        // The record joins the list before it is read. If the read fails the whole list is
        // dropped, so a half-filled record is never applied.
        records.emplace_back();
        if (!ReadSettings(io, records.back())) {
            DebugPrint("ParticleEmitter: save record cut short or a texture name too long, not loaded\n");
            return nullptr;
        }
    }
    // Tested only now, so that the stream has already been read past this object's end tag.
    if (!m_emitter)
        return nullptr;
    qzcParticleEmitter& e = *m_emitter;
    qzcGfx* gfx = qzGetGfxHandle();
    qzcMaterial* material = FirstMaterial();
    for (const SETTINGS& s : records) {
        // Without a material or a graphics handle the names are skipped and the other settings
        // still apply. Names past channel 8 are ignored, and a texture that is not found leaves
        // its channel as it was.
        for (size_t i = 0; i < s.textures.size() && material && gfx; ++i)
            if (i <= size_t(kMaxChannel))
                if (qzcBaseTexture* texture = gfx->FindTexture(s.textures[i].c_str()))
                    material->SetTexture(texture, int32_t(i));
        e.SetActive(s.active);
        e.SetDirection(s.direction);
        e.SetPositionVariation(s.positionVariation);
        e.SetDirectionVariation(s.directionVariation);
        // Keeps the low 16 bits: 65536 becomes 0 and -1 becomes 65535.
        e.SetDensity(uint32_t(s.density) & 0xFFFFu);
        // Save stored the engine's own figure, so the factor 1000 of the script natives has no
        // place here; the same goes for life times and angles.
        e.SetEmitRate(s.emitRate);
        e.SetParticleColor(uint32_t(s.color));
        e.SetEmitDuration(s.emitDuration);
        e.SetBlendMode(s.blendMode);
        e.SetParticleSize(uint32_t(s.size[0]) & 0xFFFFu, uint32_t(s.size[1]) & 0xFFFFu);
        e.SetOrientation(s.orientation[0], s.orientation[1]);
        e.SetAngularSpeed(s.angularSpeed[0], s.angularSpeed[1]);
        e.SetParticleLifeTime(s.life[0], s.life[1]);
    }
    return this;
}
