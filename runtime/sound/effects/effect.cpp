// The EFFECT base (its removal from every slot when it dies) and the sound
// collector root.
//
// The root is one FIRST_REFERENCE for the whole sound side rather than one
// per channel: the channels are plain globals that exist before and after
// any script system, while roots belong to one memory manager. The root is
// registered with the manager of the arena the first effect is made in, and
// again with the next manager after a stop and start of the script system.
#include "runtime/sound/effects/effect.h"

#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/output/sound_output.h"

namespace {

// Channels keep the effects in their slots alive; the master bus does not
// (an effect on the bus belongs to its owner, e.g. a scene's reverb), but
// its slots are rebased like the channels'.
class SOUND_COLLECTOR_ROOT final : public FIRST_REFERENCE {
public:
    void Relocate(const RELOCATION_TABLE& table) override
    {
        ForEachChannel([&](SOUND_CHANNEL& channel) { channel.Relocate(table); });
        if (SOUND_I* output = GetSoundOutput())
            output->RelocateMasterEffects(table);
    }
    void Mark() override
    {
        ForEachChannel([](SOUND_CHANNEL& channel) { channel.Mark(); });
    }
    void DropProcess(PROCESS_ID* process) override
    {
        ForEachChannel([&](SOUND_CHANNEL& channel) { channel.DropProcess(process); });
    }

private:
    template <class F>
    static void ForEachChannel(F&& visit)
    {
        for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
            visit(GetChannelAt(index));
        visit(GetSpareChannel());
    }
};

SOUND_COLLECTOR_ROOT* g_root = nullptr;

// What the mixing thread reads of the arena: the effects in the channels'
// and the master bus's slots (called by the collector with the mixer lock).
void ListEffectsInSlots(std::vector<const NATIVE_OBJECT*>& objects)
{
    CHANNEL_LOCKED hold;
    const auto add = [&](SOUND_CHANNEL& channel) {
        for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
            if (EFFECT* effect = channel.GetEffect(slot))
                objects.push_back(effect);
    };
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        add(GetChannelAt(index));
    add(GetSpareChannel());
    if (SOUND_I* output = GetSoundOutput())
        for (uint32_t slot = 0; slot < SOUND_I::kMasterSlots; ++slot)
            if (EFFECT* effect = output->GetMasterEffect(slot))
                objects.push_back(effect);
}

} // namespace

void EnsureSoundCollectorRoot()
{
    SCRIPT_LOCKED locked;
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (!manager || (g_root && manager->HasRoot(g_root)))
        return;
    // A root left from an earlier manager is in no list any more.
    delete g_root;
    g_root = new SOUND_COLLECTOR_ROOT();
    SetMixerReads(ListEffectsInSlots);
}

EFFECT::EFFECT() { EnsureSoundCollectorRoot(); }

EFFECT::~EFFECT()
{
    RemoveEffectFromChannels(this);
    if (SOUND_I* output = GetSoundOutput())
        output->DropMasterEffect(this);
}
