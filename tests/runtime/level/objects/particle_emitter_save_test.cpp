// The particle emitter's save record against bytes written out here from
// its layout, its load restoring every setting but the position, and
// damaged records refused with the emitter left as it was.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "tests/runtime/level/objects/objects_fixture.h"

namespace {

// Little-endian bytes of plain values.
class BYTES {
public:
    BYTES& Tag(const char* reversed)
    {
        text.append(reversed, 4);
        return *this;
    }
    BYTES& U32(uint32_t v) { return Raw(&v, 4); }
    BYTES& I32(int32_t v) { return Raw(&v, 4); }
    BYTES& F32(float v) { return Raw(&v, 4); }
    BYTES& U8(uint8_t v) { return Raw(&v, 1); }
    BYTES& Name(const char* name)
    {
        text.append(name, std::strlen(name) + 1);
        return *this;
    }
    std::string text;

private:
    BYTES& Raw(const void* v, size_t n)
    {
        text.append(static_cast<const char*>(v), n);
        return *this;
    }
};

// The settings written into the record below.
void Tune(qzcParticleEmitter& e)
{
    e.SetActive(false);
    e.SetDirection(qzsPoint3f(1, 2, 3));
    e.SetPositionVariation(qzsPoint3f(4, 5, 6));
    e.SetDirectionVariation(qzsPoint3f(7, 8, 9));
    e.SetDensity(10);
    e.SetEmitRate(500.0f);
    e.SetParticleColor(0xFF112233u);
    e.SetEmitDuration(1.5f);
    e.SetBlendMode(2);
    e.SetParticleSize(16, 32);
    e.SetOrientation(0.25f, 0.5f);
    e.SetAngularSpeed(0.75f, 1.0f);
    e.SetParticleLifeTime(1000.0f, 2000.0f);
    e.SetPosition(qzsPoint3f(11, 12, 13));
}

// 'DATA', the texture names, then the settings in record order, 'END_'.
std::string Record(const std::vector<const char*>& textures)
{
    BYTES b;
    b.Tag("ATAD").U32(uint32_t(textures.size()));
    for (const char* name : textures)
        b.Name(name);
    b.U8(0);
    for (float v : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        b.F32(v);
    b.I32(10).F32(500.0f).I32(int32_t(0xFF112233u)).F32(1.5f).U8(2).I32(16).I32(32);
    for (float v : {0.25f, 0.5f, 0.75f, 1.0f, 1000.0f, 2000.0f})
        b.F32(v);
    b.Tag("_DNE");
    return b.text;
}

class EmitterSaveTest : public ObjectsTest {
protected:
    size_t NewEmitter() { return Hold(PARTICLE_EMITTER::Create()); }
    qzcParticleEmitter& Engine(size_t slot) { return *At<PARTICLE_EMITTER>(slot).Emitter(); }
    std::string Saved(size_t slot)
    {
        IO_MEM io;
        EXPECT_TRUE(At<PARTICLE_EMITTER>(slot).Save(io, nullptr));
        return std::string(reinterpret_cast<const char*>(io.GetData()), io.GetSize());
    }
    bool Load(size_t slot, const std::string& bytes)
    {
        IO_MEM_EXTERNAL io(bytes.data(), uint32_t(bytes.size()), false);
        NATIVE_OBJECT* answer = At<PARTICLE_EMITTER>(slot).Load(io, &Main());
        return answer == &At<PARTICLE_EMITTER>(slot);
    }
    // Every saved setting, in record order, as numbers.
    std::vector<float> Settings(size_t slot)
    {
        const qzcParticleEmitter& e = Engine(slot);
        std::vector<float> s = {float(e.IsEmitterActive())};
        for (const qzsPoint3f& p : {e.GetDirection(), e.GetPositionVariation(), e.GetDirectionVariation()})
            s.insert(s.end(), {p.x, p.y, p.z});
        s.push_back(float(e.GetDensity()));
        s.push_back(e.GetEmitRate());
        s.push_back(float(e.GetParticleColor()));
        s.push_back(e.GetEmitDuration());
        s.push_back(float(e.GetBlendMode()));
        uint32_t size[2];
        e.GetParticleSize(&size[0], &size[1]);
        s.insert(s.end(), {float(size[0]), float(size[1])});
        float pairs[6];
        e.GetOrientation(&pairs[0], &pairs[1]);
        e.GetAngularSpeed(&pairs[2], &pairs[3]);
        e.GetParticleLifeTime(&pairs[4], &pairs[5]);
        s.insert(s.end(), pairs, pairs + 6);
        return s;
    }
};

TEST_F(EmitterSaveTest, TheRecordHoldsEverySettingButThePosition)
{
    const size_t e = NewEmitter();
    Tune(Engine(e));
    // No renderer, no material: no texture slots.
    EXPECT_EQ(Saved(e), Record({}));

    const size_t fresh = NewEmitter();
    ASSERT_TRUE(Load(fresh, Record({})));
    EXPECT_EQ(Settings(fresh), Settings(e));
    const qzsPoint3f position = Engine(fresh).GetXformTM().o();
    EXPECT_EQ((std::vector<float>{position.x, position.y, position.z}), (std::vector<float>{0, 0, 0}));
}

TEST_F(EmitterSaveTest, TexturesTravelByName)
{
    StartRenderer();
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(18)));
    texture->SetName("smoke");
    ASSERT_EQ(gfx->AddTexture(texture), texture.get());
    const size_t e = NewEmitter();
    Tune(Engine(e));
    qzcMaterial* material = At<PARTICLE_EMITTER>(e).FirstMaterial();
    ASSERT_NE(material, nullptr);
    material->SetTexture(texture, 1);
    EXPECT_EQ(Saved(e), Record({"", "smoke"}));

    // A known name takes its slot; an unknown one leaves the slot alone.
    const size_t fresh = NewEmitter();
    ASSERT_TRUE(Load(fresh, Record({"gone", "smoke"})));
    EXPECT_EQ(At<PARTICLE_EMITTER>(fresh).FirstMaterial()->GetTexture(1), texture.get());
    EXPECT_EQ(At<PARTICLE_EMITTER>(fresh).FirstMaterial()->GetTexture(0), nullptr);
    EXPECT_EQ(Settings(fresh), Settings(e));
    gfx->RemoveTexture(texture);
}

// Any cut of the record, an unknown tag or a name without its end within
// 256 bytes: refused, nothing applied.
TEST_F(EmitterSaveTest, DamagedRecordsAreRefusedWhole)
{
    const std::string record = Record({"a", ""});
    const size_t e = NewEmitter();
    const std::vector<float> before = Settings(e);
    for (size_t cut = 0; cut < record.size(); ++cut) {
        EXPECT_FALSE(Load(e, record.substr(0, cut))) << cut;
        EXPECT_EQ(Settings(e), before) << cut;
    }
    std::string unknown = record;
    unknown.replace(0, 4, "XXXX");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(e, unknown));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEBUG \\*ParticleEmitter: unknown record in the save, not loaded\n*\\");
    EXPECT_EQ(Settings(e), before);
    BYTES longName;
    longName.Tag("ATAD").U32(1);
    longName.text += std::string(300, 'x');
    longName.text += std::string(1, '\0') + record.substr(4 + 4 + 2 + 1);
    EXPECT_FALSE(Load(e, longName.text));
    EXPECT_EQ(Settings(e), before);
    // A huge texture count runs out of names at the end of the stream.
    std::string huge = record;
    const uint32_t many = 0xFFFFFFFFu;
    std::memcpy(&huge[4], &many, 4);
    EXPECT_FALSE(Load(e, huge));
    EXPECT_EQ(Settings(e), before);
    // The whole record still loads.
    EXPECT_TRUE(Load(e, record));
    EXPECT_NE(Settings(e), before);
}

} // namespace
