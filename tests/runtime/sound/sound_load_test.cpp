// The mixer under load, for ThreadSanitizer: the mixing thread runs
// free on a test device while the game thread starts, seeks, pauses,
// stops and releases channels and buffers (WAV and Ogg Vorbis files
// decoding on their own threads, some released while they decode), moves
// effects through the collector, pauses and resumes the output and gives
// back idle samples every frame; a script thread meanwhile changes
// channels from inside the script lock, as natives do. Everything must end
// clean: no buffer left, every channel free.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/game/engine/script_system.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/runtime/sound/test_effect.h"

namespace {

class SoundLoadTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(StartScriptSystem(256 * 1024));
        TEST_EFFECT::recording = false;
    }
    void TearDown() override
    {
        SoundRelease();
        StopScriptSystem();
        TEST_EFFECT::recording = true;
        SoundTest::TearDown();
    }
    TempDir dir;
};

TEST_F(SoundLoadTest, ChannelsBuffersAndEffectsChangeWhileTheMixerRuns)
{
    // Files: short and long WAVs (a long one over 1 MB, given back when
    // idle) and an Ogg Vorbis file.
    std::vector<std::string> paths;
    for (uint32_t n = 0; n < 6; ++n) {
        WAV_SPEC spec;
        spec.channels = uint16_t(1 + n % 2);
        spec.bits = n % 3 == 0 ? 8 : 16;
        spec.rate = 11025u << (n % 3);
        const size_t bytes = n == 5 ? (1u << 20) + 4000 : 4000u * (n + 1);
        spec.data.resize(bytes - bytes % (spec.channels * spec.bits / 8));
        for (size_t i = 0; i < spec.data.size(); ++i)
            spec.data[i] = char(i * (n + 3));
        dir.Write("s" + std::to_string(n) + ".wav", MakeWav(spec));
        paths.push_back(dir.File("s" + std::to_string(n) + ".wav"));
    }
    ASSERT_TRUE(Shell("sox -n -r 22050 -b 16 -c 2 '" + dir.File("t.wav") + "' synth 1.5 sine 440"));
    ASSERT_TRUE(Shell("oggenc -Q -q 1 -o '" + dir.File("t.ogg") + "' '" + dir.File("t.wav") + "'"));
    paths.push_back(dir.File("t.ogg"));
    const uint32_t buffersBefore = GetSoundBufferCount();

    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.autoAdvance = 1500;
    settings.keepSamples = false;
    NULL_DEVICE_OPENER opener(settings);
    SOUND_I* output = SoundInit(nullptr, false);
    ASSERT_NE(output, nullptr);

    // Effects kept alive by roots, so the collector moves them while they
    // sit in slots.
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> kept;
    auto keep = [&](TEST_EFFECT* effect) {
        SCRIPT_LOCKED locked;
        kept.push_back(std::make_unique<FIRST_REFERENCE_DATA>());
        kept.back()->value.SetObject(effect);
    };
    for (int i = 0; i < 6; ++i)
        keep(NewEffect(i, 0.9f));
    auto keptEffect = [&](size_t index) {
        SCRIPT_LOCKED locked;
        return static_cast<EFFECT*>(kept[index % kept.size()]->value.GetObject());
    };

    std::atomic<bool> done{false};
    std::thread scriptThread([&] {
        std::mt19937 random(7);
        while (!done.load()) {
            SCRIPT_LOCKED locked;  // as a native runs
            SOUND_CHANNEL& channel = GetChannelAt(random() % SOUND_CHANNEL::kChannelCount);
            switch (random() % 4) {
            case 0: channel.SetPaused(random() % 2 == 0); break;
            case 1: channel.SetEffect(static_cast<EFFECT*>(kept[random() % kept.size()]->value.GetObject()), random() % 8); break;
            case 2: channel.SetEffect(nullptr, random() % 8); break;
            default: PauseAllChannels(false); break;
            }
        }
    });

    std::mt19937 random(11);
    std::vector<std::pair<SOUND_BUFFER*, uint32_t>> playing;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    // The output is paused and started again every quarter second, by the
    // clock: counted in frames, a fast machine would restart the mixing
    // thread so often that it never wrote a block.
    auto nextPause = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    uint32_t frame = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++frame;
        const uint32_t action = random() % 16;
        if (action < 5 || playing.empty()) {
            SOUND_BUFFER* buffer = GetSoundBuffer(paths[random() % paths.size()].c_str());
            ASSERT_NE(buffer, nullptr);
            CHANNEL_SETUP setup;
            setup.speed = float(random() % 300) / 100.0f;
            setup.effects[random() % 8] = keptEffect(random());
            setup.is3D = random() % 4 == 0;
            const uint32_t handle = StartChannel(buffer, random() % 2 == 0, &setup);
            playing.push_back({buffer, handle});
        } else {
            auto& [buffer, handle] = playing[random() % playing.size()];
            SOUND_CHANNEL* channel = GetChannel(handle);
            switch (action) {
            case 5: if (channel) channel->SetPosition(random() % 50000); break;
            case 6: if (channel) channel->SetSpeed(float(int(random() % 500) - 100) / 100.0f); break;
            case 7: if (channel) channel->SetPaused(random() % 2 == 0); break;
            case 8: StopChannel(handle); break;
            case 9: if (channel) channel->SetAfterMaster(random() % 2 == 0); break;
            case 10: if (channel) channel->Set3D(random() % 2 == 0); break;
            case 11: {
                const size_t index = random() % playing.size();
                playing[index].first->Release();  // may be decoding; frees its channels
                playing.erase(playing.begin() + index);
                break;
            }
            case 12: {
                // At most 64 effects are kept; past that a new one takes a
                // kept one's place and the old one is garbage once no
                // channel holds it.
                TEST_EFFECT* made = NewEffect(int(frame), 1.1f);
                if (kept.size() < 64) {
                    keep(made);
                    break;
                }
                SCRIPT_LOCKED locked;
                kept[random() % kept.size()]->value.SetObject(made);
                break;
            }
            case 13: {
                SCRIPT_LOCKED locked;
                GetMemoryManager()->Collect();
                break;
            }
            case 14:
                if (random() % 2)
                    output->AddMasterEffect(keptEffect(random()));
                else
                    output->RemoveMasterEffect(keptEffect(random()));
                break;
            default: SoundTimeRatio.store(float(random() % 300) / 100.0f); break;
            }
        }
        if (std::chrono::steady_clock::now() >= nextPause) {
            output->SetPaused(true);
            output->SetPaused(false);
            nextPause += std::chrono::milliseconds(250);
        }
        if (frame % 13 == 0)
            StopAllChannels();
        ReleaseUnusedBuffers();
        if (playing.size() > 40) {
            playing.front().first->Release();
            playing.erase(playing.begin());
        }
    }
    done.store(true);
    scriptThread.join();
    EXPECT_GT(opener.Last()->GetWrites().size(), 10u);
    for (auto& [buffer, handle] : playing)
        buffer->Release();
    SoundRelease();
    EXPECT_EQ(GetSoundBufferCount(), buffersBefore);
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        EXPECT_EQ(GetChannelAt(index).GetBuffer(), nullptr) << index;
    {
        SCRIPT_LOCKED locked;
        kept.clear();
    }
}

} // namespace
