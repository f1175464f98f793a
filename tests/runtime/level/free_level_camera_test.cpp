// The level's free camera on its own: its stream (tags, fields in order,
// little-endian) written and read back, the refusals of a bad stream, and
// the placement of the bound camera from its eye, angles and field of view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/free_level_camera.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

std::vector<uint8_t> Le32(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

std::vector<uint8_t> Le32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le32(bits);
}

} // namespace

class FreeLevelCameraTest : public GameEngineTest {};

TEST_F(FreeLevelCameraTest, ACameraWithoutLevelWritesItsDataBetweenTheDataAndEndTags)
{
    FREE_LEVEL_CAMERA camera;
    camera.SetTarget(qzsPoint3f(1.0f, -2.0f, 3.5f));
    camera.SetAngles(0.25f, 1.5f, -0.75f);
    camera.SetFov(0.6f);
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    ASSERT_TRUE(camera.Save(io, &saved));

    std::vector<uint8_t> expected;
    auto put = [&expected](const std::vector<uint8_t>& bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    put({'_', 'T', 'A', 'D'});  // 0x4441545F, little-endian
    // eye, orbit centre, orbit distance, yaw, pitch, roll, reserved 30, fov
    for (float value : {1.0f, -2.0f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 1.5f, -0.75f, 30.0f, 0.6f})
        put(Le32(value));
    put({0, 0});                // reserved flag, orbiting
    put({'_', 'D', 'N', 'E'});  // 0x454E445F
    ASSERT_EQ(io.GetSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize()), expected);

    FREE_LEVEL_CAMERA loaded;
    IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
    ASSERT_TRUE(loaded.Load(in, MainVMThread));
    qzsPoint3f eye;
    loaded.GetPosition(eye);
    EXPECT_EQ(eye.x, 1.0f);
    EXPECT_EQ(eye.y, -2.0f);
    EXPECT_EQ(eye.z, 3.5f);
    EXPECT_EQ(loaded.GetYaw(), 0.25f);
    EXPECT_EQ(loaded.GetPitch(), 1.5f);
    EXPECT_EQ(loaded.GetRoll(), -0.75f);
    EXPECT_EQ(loaded.GetFov(), 0.6f);
    EXPECT_EQ(loaded.GetLevel(), nullptr);
}

TEST_F(FreeLevelCameraTest, LoadRefusesUnknownTagsShortStreamsAndLevelReferencesThatDoNotResolve)
{
    FREE_LEVEL_CAMERA camera;
    IO_MEM io;
    FIRST_REFERENCE_LIST saved;
    ASSERT_TRUE(camera.Save(io, &saved));
    const std::vector<uint8_t> good(io.GetData(), io.GetData() + io.GetSize());
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                                // no tag at all
        {'X', 'X', 'X', 'X'},                              // unknown tag
        std::vector<uint8_t>(good.begin(), good.end() - 5),  // cut inside the data
        {'L', 'E', 'V', 'L', 0xFF, 0xFF, 0xFF, 0xFF},      // a process reference that is not one
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        FREE_LEVEL_CAMERA loaded;
        IO_MEM_EXTERNAL in(bad[i].data(), uint32_t(bad[i].size()), false);
        EXPECT_FALSE(loaded.Load(in, MainVMThread)) << i;
        EXPECT_EQ(loaded.GetLevel(), nullptr) << i;
    }
}

TEST_F(FreeLevelCameraTest, TheBoundCameraIsPlacedFromTheEyeAnglesAndFieldOfView)
{
    FREE_LEVEL_CAMERA controller;
    EXPECT_EQ(controller.GetCamera(), nullptr);
    controller.Update();  // nothing bound: nothing to place
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    controller.SetCamera(camera.get());
    EXPECT_EQ(controller.GetCamera(), camera.get());
    // Yaw 90 degrees, pitch 90 degrees, roll 0: the view axis -k points along -y.
    controller.SetAngles(1.5707964f, 1.5707964f, 0.0f);
    controller.SetTarget(qzsPoint3f(4.0f, 5.0f, 6.0f));
    controller.SetFov(0.4f);
    controller.Update();
    const qzsMatrix3x4& m = camera->GetObjectTM();
    EXPECT_NEAR(m.k().x, 0.0f, 1e-6);
    EXPECT_NEAR(m.k().y, 1.0f, 1e-6);
    EXPECT_NEAR(m.k().z, 0.0f, 1e-6);
    EXPECT_EQ(m.o().x, 4.0f);
    EXPECT_EQ(m.o().y, 5.0f);
    EXPECT_EQ(m.o().z, 6.0f);
    EXPECT_EQ(camera->GetFov(), 0.4f);
    EXPECT_TRUE(controller.IsFree());
    qzsPoint3f target, position;
    controller.GetTarget(target);
    controller.GetPosition(position);
    EXPECT_EQ(target.x, position.x);
    controller.SetCamera(nullptr);
}
