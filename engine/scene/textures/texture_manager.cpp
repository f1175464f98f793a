/*
 * Keeps a renderer's shared textures in one pointer array that is searched from the front. Add
 * goes through Find by texture, which falls back on Find by name, so a texture enters the list
 * only when neither it nor its name is there yet. Remove and Purge shorten the list, while
 * ReleaseAll closes the textures with the renderer and leaves the list as it is.
 */
#include "engine/scene/textures/texture_manager.h"

#include <cstring>

#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"

namespace {

// A missing name matches nothing, not even another missing name.
bool SameTextureName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

qzcTextureManager::~qzcTextureManager() { m_textures.free(); }

qzcGfxTextures* qzcTextureManager::Make() { return new qzcTextureManager; }

qzcBaseTexture* qzcTextureManager::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < m_textures.size(); ++i) {
        qzcBaseTexture* texture = m_textures[i];
        if (texture && SameTextureName(texture->GetName(), name))
            return texture;
    }
    return nullptr;
}

qzcBaseTexture* qzcTextureManager::Find(qzcBaseTexture* texture)
{
    if (!texture)
        return nullptr;
    // The pointer is looked up before the name, so a texture already managed is answered without
    // being renamed or compared.
    if (m_textures.find(texture) >= 0)
        return texture;
    // The name is written into the caller's texture. All unnamed textures thus share one name, and
    // a second one is answered with the first.
    if (!texture->GetName()) {
        texture->SetName("NULL");
        qzLogWarning("qzcGfx::AddTexture -> no name in texture\n");
    }
    qzcBaseTexture* managed = Find(texture->GetName());
    if (!managed)
        return nullptr;
    // The first texture of a name wins; differences are only reported.
    const uint32_t id = texture->Class()->id;
    if (managed->Class()->id != id) {
        qzLogWarning("qzcGfx::AddTexture -> different ids for \"%s\"\n", texture->GetName());
    } else if (id == qzCLASS_Texture) {
        // Textures made from a bitmap (exactly): their bitmaps are compared.
        const qzcNamable* bitmap = texture->GetSourceBitmap();
        const qzcNamable* managedBitmap = managed->GetSourceBitmap();
        if (!bitmap)
            qzLogWarning("qzcGfx::AddTexture -> no bitmap for \"%s\"\n", texture->GetName());
        else if (!managedBitmap)
            qzLogWarning("qzcGfx::AddTexture -> no bitmap for \"%s\"\n", managed->GetName());
        else if (bitmap->GetName() && managedBitmap->GetName() &&
                 !SameTextureName(bitmap->GetName(), managedBitmap->GetName()))
            qzLogWarning("qzcGfx::AddTexture -> different bitmaps for \"%s\"\n", texture->GetName());
    }
    return managed;
}

qzcBaseTexture* qzcTextureManager::Add(qzcBaseTexture* texture)
{
    if (!texture)
        return nullptr;
    if (qzcBaseTexture* managed = Find(texture))
        return managed;
    // Callers must go on with the returned texture, which may be another one of the same name;
    // null means the list could not take it.
    if (m_textures.add(texture) < 0)
        return nullptr;
    return texture;
}

qzEcode qzcTextureManager::Remove(const char* name)
{
    if (!name)
        return qzFAIL;
    for (int32_t i = 0; i < m_textures.size(); ++i) {
        qzcBaseTexture* texture = m_textures[i];
        if (texture && SameTextureName(texture->GetName(), name)) {
            m_textures.removeAt(i);
            return qzOK;
        }
    }
    return qzFAIL;
}

qzEcode qzcTextureManager::Remove(qzcBaseTexture* texture)
{
    if (!texture)
        return qzFAIL;
    // Matches the pointer only: a different texture of the same name stays and the answer is
    // qzFAIL.
    return m_textures.remove(texture) >= 0 ? qzOK : qzFAIL;
}

void qzcTextureManager::ReleaseAll(qzcGfx& gfx)
{
    for (int32_t i = 0; i < m_textures.size(); ++i)
        if (qzcBaseTexture* texture = m_textures[i])
            gfx.Close(texture, 1, nullptr);
}

int32_t qzcTextureManager::Purge()
{
    // Runs from the end so that a removal cannot shift an entry not yet visited past i.
    for (int32_t i = m_textures.size() - 1; i >= 0; --i) {
        qzcBaseTexture* texture = m_textures[i];
        // A count of 1 is the manager's own reference, so nobody else holds the texture.
        if (texture && texture->GetCount() == 1)
            m_textures.removeAt(i);
    }
    // The answer is how many entries remain, not how many were dropped.
    return m_textures.size();
}
