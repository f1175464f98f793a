/*
 * Holds the part of video playback that the codecs share: choosing a codec by name, the ring of
 * decoded frames and the dynamic texture that shows them. A codec's decode step fills the entry
 * from Target and publishes it with Advance, or calls Repeat for an empty block. On the main
 * thread NextFrame steps past one published entry and ShowFrame then marks it as shown.
 * FillTexture, called by the texture, copies the marked entry out under the texture lock.
 * ReleaseTexture takes the same lock and puts the playback state back to its start, so
 * CreateTexture can begin again with another name.
 */
#include "runtime/media/video/pff_video.h"

#include <cstring>
#include <mutex>
#include <new>

#include "runtime/media/pictures/picture_stream.h"
#include "runtime/media/video/pff_format.h"

namespace {

// The video texture lock: a texture fill (drawing thread) against a
// release of the frames it reads (main thread).
std::mutex& VideoTextureLock()
{
    // One lock serves every codec. FillTexture must hold it before it reads the codec pointer from
    // the texture, so the lock cannot be a member of the codec.
    static std::mutex lock;
    return lock;
}

}  // namespace

PFF_VIDEO* PFF_VIDEO::Create(const char* codecName)
{
    if (!codecName)
        return nullptr;
    if (std::strcmp(codecName, kDdsName) == 0)
        return new PFF_VIDEO_DDS;
    if (std::strcmp(codecName, kWaveletName) == 0)
        return new PFF_VIDEO_ONDELETTE;
    return nullptr;
}

PFF_VIDEO::~PFF_VIDEO() { ReleaseTexture(); }

void PFF_VIDEO::DELETER::operator()(PFF_VIDEO* codec) const
{
    if (!codec)
        return;
    codec->ReleaseTexture();
    delete codec;
}

void PFF_VIDEO::CreateTexture(const char* name, bool make)
{
    ReleaseTexture();
    m_fileName = name ? name : "";
    m_textureName = make ? m_fileName : "";
    m_wantTexture = make;
}

void PFF_VIDEO::Warn(const char* message) const { WarnAbout(message, m_fileName.c_str()); }

void PFF_VIDEO::MakeTexture()
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx)
        return;
    qztPtr<qzcTextureDynamic> texture(static_cast<qzcTextureDynamic*>(qzCreate(qzCLASS_TextureDynamic)));
    if (!texture)
        return;
    texture->SetName(m_textureName.c_str());
    qzcBaseTexture* managed = gfx->AddTexture(texture.get());
    // A texture of another kind already holding the name shows nothing of
    // the video.
    if (managed && qzIsKindOf(managed->Class(), qzCLASS_TextureDynamic))
        m_texture = static_cast<qzcTextureDynamic*>(managed);
}

void PFF_VIDEO::ReleaseTexture()
{
    std::lock_guard<std::mutex> hold(VideoTextureLock());
    // MakeTexture adopts whatever texture AddTexture returns, so by now the texture may carry
    // another codec's pointer. Only this codec's own pointer is cleared.
    if (m_texture && m_texture->GetUserData() == this)
        m_texture->SetUserData(nullptr);
    m_texture = nullptr;
    m_frames.clear();
    m_work.clear();
    m_frameBytes = 0;
    m_write = 0;
    m_read = 0;
    m_shown = -1;
    m_leadingBlanks = 0;
    m_setUpPending = false;
    m_setUp = false;
    m_textureMade = false;
    m_presented = false;
}

bool PFF_VIDEO::AllocateFrames(uint32_t frameBytes)
{
    try {
        // The ring is built before the lock is taken, and the old one, swapped into `frames`, is
        // freed after the lock is dropped, so a fill waits only for the swap.
        std::vector<std::vector<uint8_t>> frames(pff::kFrameRing, std::vector<uint8_t>(frameBytes, 0));
        std::lock_guard<std::mutex> hold(VideoTextureLock());
        m_frames.swap(frames);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the frames exist, because a non-zero value is what HasStreamHeader answers on.
    m_frameBytes = frameBytes;
    m_write = 0;
    m_read = 0;
    return true;
}

uint8_t* PFF_VIDEO::Target()
{
    // A fill that began before the entry was given up ends first; a later
    // one finds the entry no longer shown.
    { std::lock_guard<std::mutex> wait(VideoTextureLock()); }
    return m_frames[m_write.load()].data();
}

// Called once the entry's bytes are complete. With 30 entries, 29 is followed by 0. Equal indices
// mean an empty ring to NextFrame, so 30 unread entries would look like none.
void PFF_VIDEO::Advance() { m_write = (m_write.load() + 1) % pff::kFrameRing; }

void PFF_VIDEO::Repeat()
{
    if (!HasStreamHeader()) {
        ++m_leadingBlanks;
        return;
    }
    // The whole picture is copied, not just shown again, because the next delta frame builds on
    // the entry before it. With write at 5, entry 4 is copied into 5 and write becomes 6.
    std::memcpy(Target(), Previous(), m_frameBytes);
    Advance();
}

bool PFF_VIDEO::NextFrame(double)
{
    // Blanks are counted only before the stream header, so they come before every ring entry and
    // are used up first. They leave m_presented false, and ShowFrame then shows nothing.
    if (m_leadingBlanks.load() > 0) {
        --m_leadingBlanks;
        return true;
    }
    if (m_write.load() == m_read.load())
        return false;
    // The shown entry may be decoded into once `read` moves on: nothing is
    // shown until ShowFrame picks the new one.
    m_shown = -1;
    m_read = (m_read.load() + 1) % pff::kFrameRing;
    m_presented = true;
    return true;
}

void PFF_VIDEO::PrepareTexture()
{
    // Without a renderer yet, a later call tries again.
    if (m_wantTexture && !m_textureMade && qzGetGfxHandle()) {
        m_textureMade = true;
        MakeTexture();
    }
    // The decode thread raises the flag after storing the picture's size, so the size is complete
    // when SetUpTexture reads it here.
    if (m_setUpPending.load() && !m_setUp) {
        m_setUp = true;
        SetUpTexture();
    }
}

bool PFF_VIDEO::ShowFrame()
{
    PrepareTexture();
    // The newest presented entry: the one the last NextFrame stepped over.
    if (m_frames.empty() || !m_presented)
        return false;
    // The ring size is added before the subtraction so that a read index of 0 gives 29 instead of
    // wrapping below zero; an index of 5 gives 4.
    m_shown = int32_t((m_read.load() + pff::kFrameRing - 1) % pff::kFrameRing);
    return true;
}

const uint8_t* PFF_VIDEO::GetShownFrame() const
{
    // Read once, so the value tested is also the one used as index, even if NextFrame stores -1 in
    // between.
    const int32_t shown = m_shown.load();
    return shown < 0 || m_frames.empty() ? nullptr : m_frames[size_t(shown)].data();
}

void PFF_VIDEO::GetUV(float min[2], float max[2]) const
{
    min[0] = min[1] = 0.0f;
    max[0] = max[1] = 1.0f;
}

void PFF_VIDEO::ApplyTextureSize(int32_t width, int32_t height, int32_t format)
{
    if (!m_texture)
        return;
    m_texture->ReleaseGfx(1, nullptr);
    m_texture->SetMipmapCount(1);
    m_texture->SetWidth(width);
    m_texture->SetHeight(height);
    m_texture->SetFormat(format);
    {
        // Init hands this codec to the texture, and a fill reads that pointer under the same lock.
        // The lock ends before InitGfx because the mutex is not recursive: a fill run from there
        // on this thread would block on it.
        std::lock_guard<std::mutex> hold(VideoTextureLock());
        m_texture->Init(&PFF_VIDEO::FillTexture, this);
    }
    m_texture->InitGfx(1, nullptr);
}

void PFF_VIDEO::FillTexture(qzcTextureDynamic* texture)
{
    std::lock_guard<std::mutex> hold(VideoTextureLock());
    auto* codec = static_cast<PFF_VIDEO*>(texture->GetUserData());
    if (!codec)
        return;
    const uint8_t* frame = codec->GetShownFrame();
    if (!frame)
        return;
    qzsTextureDynamic view{};
    view.area = nullptr;
    view.level = 0;
    if (const qzsTextureDynamic* locked = texture->Lock(&view); locked && locked->pixels)
        codec->Fill(*locked, frame);
}
