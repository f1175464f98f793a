// The master mix: every channel that plays before the master effects adds
// its block to the master bus, the master-bus effects run over the bus,
// then the channels marked to play after the master effects add theirs;
// stopped channels are freed on the way.
//
// What always holds: a whole pass runs under the mixer lock (SoundVMThread's
// lock), never the script lock, so a native that holds the script lock
// for long never stalls the output; the collector holds the mixer lock
// while it moves and deletes objects, so no effect moves or dies while it
// runs, and hands it to this thread between steps until an effect moves.
// Each channel is mixed under the channel lock, taken after the mixer lock.
#include <algorithm>

#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect.h"
#include "runtime/sound/output/sound_output.h"

void SOUND_I::MixStereo() { MixMaster<2>(); }

void SOUND_I::MixMultichannel() { MixMaster<6>(); }

template <int kLayout>
void SOUND_I::MixMaster()
{
    MIXING_THREAD_LOCKED mixer;
    std::fill(m_masterBus, m_masterBus + kBlockFrames * kLayout, 0.0f);
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        MixChannelPass<kLayout>(index, false);
    RunMasterEffects<kLayout>();
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        MixChannelPass<kLayout>(index, true);
}

template <int kLayout>
void SOUND_I::MixChannelPass(uint32_t index, bool afterMaster)
{
    SOUND_CHANNEL& channel = GetChannelAt(index);
    CHANNEL_LOCKED hold;
    const uint32_t flags = channel.flags.load();
    if (channel.GetBuffer() && (flags & SOUND_CHANNEL::kPaused) == 0 &&
        ((flags & SOUND_CHANNEL::kAfterMaster) != 0) == afterMaster) {
        if (flags & SOUND_CHANNEL::kPlaying) {
            if (kLayout == 6)
                channel.MixMultichannel(m_channelBlock, kBlockFrames);
            else
                channel.MixStereo(m_channelBlock, kBlockFrames);
            for (uint32_t i = 0; i < kBlockFrames * kLayout; ++i)
                m_masterBus[i] += m_channelBlock[i];
        } else {
            channel.Free();
        }
    }
}

template <int kLayout>
void SOUND_I::RunMasterEffects()
{
    for (const std::atomic<EFFECT*>& slot : m_master) {
        EFFECT* effect = slot.load();
        if (!effect)
            continue;
        if (kLayout == 6)
            effect->ProcessMultichannel(m_masterBus, kBlockFrames);
        else
            effect->Process(m_masterBus, kBlockFrames);
    }
}
