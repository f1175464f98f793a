// The "Scene" natives of sound, video and run control (see
// scene_natives.h; the volume rows are the sound side's own): the scene's
// reverb on and off the master bus, videos loaded as PFF video players of
// the scene (".pff" names) or engine video textures and played, tested and
// stopped by name, the scene's time and frame time, the wait, the quit and
// the built-in physics world's gravity.
//
// What always holds: a video name from a script is a data name (relative,
// inside the data folder, at most 1023 bytes) or it is refused with a
// message; a player is found by the name it was loaded with; the wait lets go of the script lock while it sleeps, so the
// mixing thread (which takes it around effects) and the decoding threads
// go on, and it sleeps 1 ms a step, never spinning. Main thread only.
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "engine/Halvek.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/pff/pff_codec.h"
#include "runtime/sound/script/sound_scene_natives.h"

namespace scene_natives {

namespace {

// Whether the name's last four characters are ".pff", in any case.
bool IsPffName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pff";
}

// The video texture of the name in the renderer's manager; null when there
// is none (or no renderer). `other` tells a texture of another kind.
qzcTextureVideo* FindVideoTexture(const char* name, bool& other)
{
    other = false;
    qzcGfx* gfx = qzGetGfxHandle();
    qzcBaseTexture* texture = gfx ? gfx->FindTexture(name) : nullptr;
    if (!texture)
        return nullptr;
    if (!qzIsKindOf(texture->Class(), qzCLASS_TextureVideo)) {
        other = true;
        return nullptr;
    }
    return static_cast<qzcTextureVideo*>(texture);
}

// The scene's PFF video player loaded with the name (8-bit), or null.
PFF_CODEC* FindPlayer(NATIVE_OBJECT* self, const SCRIPT_VALUE& argument)
{
    const STRING* text = core_natives::TextArgument(argument);
    if (!text)
        return nullptr;
    const std::string name = core_natives::Latin1Of(*text);
    for (SCENE_VIDEO* video : AbstractSceneOf(self)->videos)
        if (auto* player = dynamic_cast<PFF_CODEC*>(video); player && player->GetName() == name)
            return player;
    return nullptr;
}

bool IsPlaying(const PFF_CODEC& player) { return (player.GetState() & PFF_CODEC::kPlaying) != 0; }

// A "Point2", known by its class registration.
bool IsPoint2(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_OBJECT && value.GetObject() &&
           value.GetObject()->GetClassRegistration() == POINT_2::Registration();
}

} // namespace

// ---- sound

bool EnableReverb(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    SetReverbOnMasterBus(static_cast<REVERB*>(SceneOf(self)->reverb), arguments[0].GetBoolean());
    return true;
}

bool SetAmbientSound(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    return arguments[0].type == TYPE_STRING;
}

// ---- videos

bool LoadVideo(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (DataNameArgument(arguments[0], "_LoadVideo", 0, kVideoNameLimit, name) != NAME_ARGUMENT::kGood)
        return false;
    if (IsPffName(name)) {
        auto player = std::make_unique<PFF_CODEC>();
        if (!player->Open(name.c_str(), false)) {
            player->Report("refused", "the file cannot be opened");
            return false;
        }
        // A file that never plays (not a PFF file, no frame that can be
        // read, a decoder that does not answer) is refused; Play names it.
        if (!player->Play())
            return false;
        AbstractSceneOf(self)->videos.push_back(player.release());
        return true;
    }
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx)
        return false;
    if (qzcBaseTexture* existing = gfx->FindTexture(name.c_str())) {
        qztPtr<qzcBaseTexture> held(existing);
        gfx->Close(existing, 0, nullptr);
        gfx->RemoveTexture(existing);
    }
    qztPtr<qzcTextureVideo> video(static_cast<qzcTextureVideo*>(qzCreate(qzCLASS_TextureVideo)));
    if (!video)
        return false;
    video->SetName(name.c_str());
    gfx->AddTexture(video.get());
    // The engine opens the file by the texture's name: Ogg Theora through
    // its own decoder, other files through the renderer's player. A file
    // that neither opens never plays: its texture goes again.
    const qzEcode opened = gfx->Open(video.get(), 1, nullptr);
    if (opened != qzOK) {
        gfx->Close(video.get(), 0, nullptr);
        gfx->RemoveTexture(video.get());
        ReportVideo(name, "refused",
                    platform::FileExists(name.c_str()) ? "no decoder or player opens it" : "the file cannot be opened");
        return false;
    }
    return true;
}

bool PlayVideo(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text || arguments[1].type != TYPE_BOOLEAN)
        return false;
    if (PFF_CODEC* player = FindPlayer(self, arguments[0])) {
        if (!IsPlaying(*player))
            player->Play();
        player->SetPaused(!arguments[1].GetBoolean());
        return true;
    }
    bool other;
    qzcTextureVideo* video = FindVideoTexture(text->ToUtf8().get(), other);
    if (!video) {
        if (!other)
            DebugPrint("Video doesn't exist\n");
        return false;
    }
    video->Play(arguments[1].GetBoolean() ? 1 : 0);
    return true;
}

bool IsVideoPlaying(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    if (PFF_CODEC* player = FindPlayer(self, arguments[0])) {
        core_natives::SetResultBoolean(thread, IsPlaying(*player));
        return true;
    }
    std::string name = core_natives::Latin1Of(*text);
    if (name.size() > kVideoNameLimit)
        name.resize(kVideoNameLimit);
    bool other;
    qzcTextureVideo* video = FindVideoTexture(name.c_str(), other);
    core_natives::SetResultBoolean(thread, video && video->IsPlaying() == 1);
    return true;
}

bool StopVideo(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Only PFF video players stop here (video textures do not).
    PFF_CODEC* player = FindPlayer(self, arguments[0]);
    if (!player)
        return false;
    // A stopped player is opened and closed again: it ends stopped.
    if (!IsPlaying(*player))
        player->Play();
    player->Stop();
    return true;
}

bool GetVideoCrop(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !IsPoint2(arguments[1]) || !IsPoint2(arguments[2]))
        return false;
    PFF_CODEC* player = FindPlayer(self, arguments[0]);
    PFF_VIDEO* video = player ? player->GetVideo() : nullptr;
    if (!video)
        return false;
    float min[2], max[2];
    video->GetUV(min, max);
    static_cast<POINT_2*>(arguments[1].GetObject())->Set(qzsPoint2f(min[0], min[1]));
    static_cast<POINT_2*>(arguments[2].GetObject())->Set(qzsPoint2f(max[0], max[1]));
    thread->result.Clear();
    return true;
}

// ---- run control

bool Quit(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    if (SCENE_HOST* host = GetSceneHost())
        host->RequestQuit();
    return true;
}

bool GetSceneTime(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const int64_t ticks = platform::PerformanceCounter() - SceneOf(self)->creationStamp;
    thread->result.Clear();
    thread->result.SetFloat(float(double(ticks) / double(platform::PerformanceFrequency())));
    return true;
}

bool Timer(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetFloat(SceneOf(self)->GetFrameTime());
    return true;
}

bool SetAcceleration(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float gravity[3];
    for (int axis = 0; axis < 3; ++axis) {
        if (!arguments[axis].IsNumber())
            return false;
        gravity[axis] = arguments[axis].AsFloat();
        // A gravity that is not a number would spread to every body.
        if (!std::isfinite(gravity[axis]))
            return false;
    }
    auto* world = dynamic_cast<PHYSIC_ZANT*>(SceneOf(self)->GetPhysic());
    if (!world)
        return false;
    world->SetGravity(qzsPoint3f(gravity));
    return true;
}

bool Wait(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    if (!arguments[0].IsNumber())
        return false;
    const float seconds = arguments[0].AsFloat();
    if (!(seconds > 0.0f))
        return true;
    GAME_SERVICES* engine = GetGameServices();
    qzcTimer* timer = engine ? engine->GetFrameTimer() : nullptr;
    const int64_t start = platform::PerformanceCounter();
    const float timerStart = timer ? timer->GetTime() : 0.0f;
    auto passed = [&] {
        if (timer)
            return timer->GetTime() - timerStart;
        return float(double(platform::PerformanceCounter() - start) / double(platform::PerformanceFrequency()));
    };
    // An interrupt ends the wait (the script then stops).
    while (passed() < seconds && !platform::ScriptsMustStop()) {
        SCRIPT_UNLOCKED unlocked;
        platform::Sleep(1);
    }
    return true;
}

} // namespace scene_natives
