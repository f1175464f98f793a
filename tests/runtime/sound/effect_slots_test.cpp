// Effects in the slots of channels and of the master bus, with the script
// system running: the order of the slots, the master-bus pass between the
// channels before and after it, the current channel, the eight master
// slots, effects that die leaving every slot, channels keeping their
// effects alive, and every slot rebased when the collector moves effects
// (the arena's stress mode moves every object at every allocation and
// poisons the blocks it left), also after the script system restarts.
#include <vector>

#include <gtest/gtest.h>

#include "runtime/script/memory/arena.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/sound/effects/effect.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/runtime/sound/test_effect.h"

namespace {

void Collect()
{
    SCRIPT_LOCKED locked;
    GetMemoryManager()->Collect();
}

// A straight rise of 29 a sample from -20000 (no wrap for the counts used).
std::vector<int16_t> StraightRamp(uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(i * 29 - 20000);
    return samples;
}

class EffectSlotsTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(StartScriptSystem(64 * 1024));
        TEST_EFFECT::runs.clear();
        TEST_EFFECT::destroyed = 0;
    }
    void TearDown() override
    {
        SoundRelease();
        StopScriptSystem();
        SoundTest::TearDown();
    }
    // An output whose mixing the test runs itself (no device thread).
    SOUND_I* MixingOutput()
    {
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.acceptCooperative = false;
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        return SoundInit(nullptr, false);
    }
    std::unique_ptr<NULL_DEVICE_OPENER> m_opener;
};

TEST_F(EffectSlotsTest, ChannelSlotsRunInOrderOverEveryBlockWithTheirChannelCurrent)
{
    const std::vector<int16_t> source = StraightRamp(3000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    TEST_EFFECT* doubling = NewEffect(1, 2.0f);
    TEST_EFFECT* shifting = NewEffect(2, 1.0f, 0.25f);
    CHANNEL_SETUP setup;
    setup.effects[5] = doubling;
    setup.effects[3] = shifting;
    const uint32_t handle = StartChannel(buffer.get(), false, &setup);
    const std::vector<float> block = MixBlock(handle);
    const std::vector<float> plain = ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], (plain[i] + 0.25f) * 2.0f) << i;
    ASSERT_EQ(TEST_EFFECT::runs.size(), 2u);
    EXPECT_EQ(TEST_EFFECT::runs[0].id, 2);
    EXPECT_EQ(TEST_EFFECT::runs[1].id, 1);
    for (const TEST_EFFECT::RUN& run : TEST_EFFECT::runs) {
        EXPECT_EQ(run.channel, GetChannel(handle));
        EXPECT_TRUE(run.mixerLocked);
    }
    EXPECT_EQ(GetCurrentChannel(), nullptr);
    EXPECT_FALSE(doubling->IsInNativeCall());
}

TEST_F(EffectSlotsTest, MasterEffectsRunBetweenTheChannelsBeforeAndAfterThem)
{
    SOUND_I* output = MixingOutput();
    ASSERT_NE(output, nullptr);
    const std::vector<int16_t> a = StraightRamp(4000), b = StraightRamp(4000);
    HAND_FED_BUFFER first(a, 1, 44100), second(b, 1, 44100);
    StartChannel(first.get(), false);
    const uint32_t after = StartChannel(second.get(), false);
    GetChannel(after)->SetAfterMaster(true);
    TEST_EFFECT* master = NewEffect(7, 0.5f);
    output->AddMasterEffect(master);
    output->MixStereo();
    const std::vector<float> plain = ReferenceStereo(a, 1, 0.0, 1.0f, false, 2048);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(output->GetMasterBus()[i], plain[i] * 0.5f + plain[i]) << i;
    ASSERT_EQ(TEST_EFFECT::runs.size(), 1u);
    EXPECT_EQ(TEST_EFFECT::runs[0].channel, nullptr);
    EXPECT_TRUE(TEST_EFFECT::runs[0].mixerLocked);
}

TEST_F(EffectSlotsTest, TheMasterBusHoldsEightEffects)
{
    SOUND_I* output = MixingOutput();
    std::vector<TEST_EFFECT*> effects;
    FIRST_REFERENCE_DATA keep[9];
    for (int i = 0; i < 9; ++i) {
        effects.push_back(NewEffect(i));
        keep[i].value.SetObject(effects.back());
    }
    for (int i = 0; i < 9; ++i)
        output->AddMasterEffect(effects[i]);
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(output->GetMasterEffect(slot), effects[slot]);
    output->RemoveMasterEffect(effects[2]);
    EXPECT_EQ(output->GetMasterEffect(2), nullptr);
    output->AddMasterEffect(effects[8]);
    EXPECT_EQ(output->GetMasterEffect(2), effects[8]);
}

TEST_F(EffectSlotsTest, ADyingEffectLeavesEverySlotAndChannelsKeepTheirsAlive)
{
    SOUND_I* output = MixingOutput();
    HAND_FED_BUFFER buffer(StraightRamp(100), 1, 44100);
    const uint32_t handle = StartChannel(buffer.get(), true);
    TEST_EFFECT* onBus = NewEffect(1);
    TEST_EFFECT* onChannel = NewEffect(2);
    // On the bus twice: it leaves both slots, or the mixer would run the
    // dead effect from the second.
    output->AddMasterEffect(onBus);
    output->AddMasterEffect(onBus);
    GetChannel(handle)->SetEffect(onChannel, 4);
    GetChannel(handle)->SetEffect(onBus, 6);
    GetChannel(handle)->SetEffect(nullptr, 6);
    Collect();  // nothing holds the bus's effect; the channel holds its own
    EXPECT_EQ(TEST_EFFECT::destroyed, 1);
    EXPECT_EQ(output->GetMasterEffect(0), nullptr);
    EXPECT_EQ(output->GetMasterEffect(1), nullptr);
    EXPECT_EQ(GetChannel(handle)->GetEffect(4)->GetClassName(), std::string("TestEffect"));
    // Taken off the channel, it dies at the next collection.
    GetChannel(handle)->RemoveEffect(GetChannel(handle)->GetEffect(4));
    Collect();
    EXPECT_EQ(TEST_EFFECT::destroyed, 2);
    // An effect destroyed with the arena leaves the slots too.
    GetChannel(handle)->SetEffect(NewEffect(3), 0);
    GetChannel(handle)->SetEffect(GetChannel(handle)->GetEffect(0), 7);
    StopScriptSystem();
    EXPECT_EQ(GetChannel(handle)->GetEffect(0), nullptr);
    EXPECT_EQ(GetChannel(handle)->GetEffect(7), nullptr);
    ASSERT_TRUE(StartScriptSystem(64 * 1024));
    (void)onChannel;
}

TEST_F(EffectSlotsTest, MovedEffectsAreFoundThroughEverySlot)
{
    for (int run = 0; run < 2; ++run) {  // the second after a restart of the script system
        SOUND_I* output = MixingOutput();
        GetMemoryManager()->SetStress(true);
        const std::vector<int16_t> source = StraightRamp(3000);
        HAND_FED_BUFFER buffer(source, 1, 44100);
        TEST_EFFECT* channelEffect = NewEffect(1, 3.0f);
        const uint64_t channelId = channelEffect->GetId();
        const uint32_t handle = StartChannel(buffer.get(), false);
        GetChannel(handle)->SetEffect(channelEffect, 2);
        FIRST_REFERENCE_DATA keep;
        keep.value.SetObject(NewEffect(2, 0.5f));
        const uint64_t masterId = keep.value.GetObject()->GetId();
        output->AddMasterEffect(static_cast<EFFECT*>(keep.value.GetObject()));
        // Each allocation collects and moves every live object to the other
        // of two buffers: look after every one.
        for (int i = 0; i < 5; ++i) {
            NewEffect(100 + i);
            ASSERT_EQ(GetChannel(handle)->GetEffect(2), GetMemoryManager()->FindObject(channelId)) << i;
            ASSERT_EQ(output->GetMasterEffect(0), GetMemoryManager()->FindObject(masterId)) << i;
        }
        output->MixStereo();
        const std::vector<float> plain = ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048);
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(output->GetMasterBus()[i], plain[i] * 3.0f * 0.5f) << i;
        keep.value.Clear();
        GetMemoryManager()->SetStress(false);
        ResetChannels();
        SoundRelease();
        StopScriptSystem();
        ASSERT_TRUE(StartScriptSystem(64 * 1024));
    }
}

} // namespace
