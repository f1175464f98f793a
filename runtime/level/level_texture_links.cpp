// The level's animated texture links: a texture of the renderer's manager
// driven by the first clock of one of the level's animations, made by a
// script row or by a save load, and the links a load read while no
// renderer ran, kept by texture name until one does.
//
// What always holds: a pending link names one of the level's animations
// by index (registrations only grow, so it stays valid); a level with
// pending links is listed among the levels waiting for a renderer and
// leaves that list when it goes; a renderer start, and every later update
// of a waiting level, makes the links whose texture the renderer now
// holds as an animated texture. Main thread only.
#include <algorithm>
#include <vector>

#include "runtime/level/animation_frames.h"
#include "runtime/level/level.h"

namespace {

// The levels holding pending links.
std::vector<LEVEL*>& WaitingLevels()
{
    static std::vector<LEVEL*> levels;
    return levels;
}

// The renderer's animated texture of that name, or null.
qzcTextureAnimated* FindAnimatedTexture(const std::string& name)
{
    qzcGfx* gfx = qzGetGfxHandle();
    qzcBaseTexture* texture = gfx ? gfx->FindTexture(name.c_str()) : nullptr;
    if (!texture || !qzIsKindOf(texture->Class(), qzCLASS_TextureAnimated))
        return nullptr;
    return static_cast<qzcTextureAnimated*>(texture);
}

} // namespace

void LEVEL::LinkAnimatedTexture(qzcTextureAnimated* texture, qzcScene* animation)
{
    AddAnimatedTextureLink(texture, animation);
    texture->ReleaseGfx(1, nullptr);
    if (qzcClock* clock = FirstClock(animation))
        texture->SetClock(clock);
    texture->InitGfx(1, nullptr);
}

void LEVEL::AddTextureLinkByName(const std::string& texture, int32_t animation)
{
    if (animation < 0 || animation >= GetAnimationCount())
        return;
    if (qzGetGfxHandle()) {
        qzcTextureAnimated* found = FindAnimatedTexture(texture);
        qzcScene* scene = found ? LoadedAnimation(animation) : nullptr;
        if (scene)
            LinkAnimatedTexture(found, scene);
        return;
    }
    pendingTextureLinks.push_back({texture, animation});
    std::vector<LEVEL*>& waiting = WaitingLevels();
    if (std::find(waiting.begin(), waiting.end(), this) == waiting.end())
        waiting.push_back(this);
}

void LEVEL::MakeOwnPendingTextureLinks()
{
    if (!qzGetGfxHandle())
        return;
    std::vector<PENDING_TEXTURE_LINK> still;
    for (const PENDING_TEXTURE_LINK& link : pendingTextureLinks) {
        qzcTextureAnimated* texture = FindAnimatedTexture(link.texture);
        qzcScene* animation = texture ? LoadedAnimation(link.animation) : nullptr;
        if (animation)
            LinkAnimatedTexture(texture, animation);
        else
            still.push_back(link);
    }
    pendingTextureLinks.swap(still);
    if (pendingTextureLinks.empty())
        ForgetPendingTextureLinks();
}

void LEVEL::MakePendingTextureLinks()
{
    // A copy: a level whose links are all made leaves the list.
    const std::vector<LEVEL*> waiting = WaitingLevels();
    for (LEVEL* level : waiting)
        level->MakeOwnPendingTextureLinks();
}

void LEVEL::ForgetPendingTextureLinks()
{
    std::vector<LEVEL*>& waiting = WaitingLevels();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}
