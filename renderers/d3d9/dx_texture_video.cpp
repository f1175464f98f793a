#include "renderers/d3d9/dx_texture_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/scene/textures/texture_video.h"
#include "platform/gfx/movie.h"
#include "platform/wave_out.h"
#include "renderers/d3d9/dx_gfx.h"

QZ_DEFINE_CLASS(qzcDxTextureVideo, DxTextureVideo, 0x2000007, {0x2000006})

namespace {

constexpr uint32_t kTimerClass = 0x01000001;

uint32_t TextureCaps()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    return gfx ? uint32_t(gfx->GetCaps().TextureCaps) : 0;
}

} // namespace

// The video renderer a movie feeds: takes RGB565 pictures only and keeps
// the last one in the twin's frame slot (shown upright whichever way its
// rows run). SetFormat runs on the owner's thread while the movie connects;
// RenderFrame on the movie's streaming thread.
class qzcDxVideoRenderer final : public gfx::MovieRenderer {
public:
    explicit qzcDxVideoRenderer(qzcDxTextureVideo* twin) : m_twin(twin) {}

    bool CheckFormat(const gfx::MovieFormat& format) override
    {
        return format.subtype == gfx::MovieFormat::RGB565 && format.width > 0 && format.height != 0;
    }
    void SetFormat(const gfx::MovieFormat& format) override
    {
        qzsVideoFrameSlot& slot = m_twin->Slot();
        std::lock_guard<std::mutex> hold(slot.mutex);
        slot.width = format.width;
        slot.height = std::abs(format.height);
        slot.pitch = slot.width * 2;
        slot.bottomUp = format.height > 0;
        slot.pixels.assign(size_t(slot.pitch) * size_t(slot.height), 0);
    }
    void RenderFrame(const uint8_t* pixels, size_t bytes) override
    {
        qzsVideoFrameSlot& slot = m_twin->Slot();
        std::unique_lock<std::mutex> hold(slot.mutex, std::try_to_lock);
        if (!hold.owns_lock())
            return;  // a copy is running: this picture is dropped
        const size_t row = size_t(slot.pitch);
        if (!pixels || bytes < row * size_t(slot.height))
            return;
        if (slot.bottomUp) {
            for (int32_t i = 0; i < slot.height; ++i)
                std::memcpy(slot.pixels.data() + size_t(i) * row, pixels + size_t(slot.height - 1 - i) * row, row);
        } else {
            std::memcpy(slot.pixels.data(), pixels, row * size_t(slot.height));
        }
        slot.newFrame = true;
    }

private:
    qzcDxTextureVideo* const m_twin;
};

// The owner's decoder may be gone already: only the twin's own parts close.
qzcDxTextureVideo::~qzcDxTextureVideo() { CloseAll(); }

void qzcDxTextureVideo::TextureSize(uint32_t caps, int32_t& width, int32_t& height)
{
    if (!(caps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) || (caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        return;
    int32_t w = 2, h = 2;
    while (w < width)
        w *= 2;
    while (h < height)
        h *= 2;
    if (caps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::max(w, h);
    width = w;
    height = h;
}

bool qzcDxTextureVideo::HasSound() const { return m_waveOut != nullptr || m_movieSound; }

qzEcode qzcDxTextureVideo::InitGfx(void* owner)
{
    if (m_texture)
        return qzOK;
    if (!owner)
        return qzFAIL;
    {
        std::lock_guard<std::mutex> hold(m_slot.mutex);
        m_slot.newFrame = false;
    }
    m_owner = static_cast<qzcBaseTexture*>(owner);
    auto* video = static_cast<qzcTextureVideo*>(owner);
    return video->GetCodec() ? OpenDecoder(video) : OpenMovie(video);
}

qzEcode qzcDxTextureVideo::OpenDecoder(qzcTextureVideo* owner)
{
    m_codec = owner->GetCodec();
    m_width = owner->GetWidth(0);
    m_height = owner->GetHeight(0);
    TextureSize(TextureCaps(), m_width, m_height);
    const int32_t channels = m_codec->GetChannelCount();
    if (channels != 0 && !m_waveOut) {
        m_rate = m_codec->GetSampleRate();
        if (channels < 0 || m_rate <= 0)
            return qzFAIL;
        const size_t bytes = size_t(channels) * size_t(m_rate) * 4;  // two seconds
        m_soundBuffer = static_cast<int16_t*>(qzMalloc(uint32_t(bytes)));
        if (!m_soundBuffer)
            return qzFAIL;
        std::memset(m_soundBuffer, 0, bytes);
        m_waveOut = platform::OpenWaveOut(uint32_t(channels), uint32_t(m_rate), m_soundBuffer, uint32_t(m_rate) * 2);
        if (!m_waveOut)
            return qzFAIL;
        m_lastSample = m_waveOut->Position();
        m_codec->ring = m_soundBuffer;
        m_codec->ringWrite = 0;
        m_codec->ringSize = m_rate * 2;
        m_codec->ringFree = m_rate * 2;
    } else if (channels == 0 && !m_timer) {
        m_timer = static_cast<qzcBaseTimer*>(qzCreate(kTimerClass));
        if (m_timer)
            m_timer->AddRef();
    }
    if (!m_surface) {
        const qzEcode made = InitResource();
        if (made != qzOK)
            return made;
        qzcDxResource::InitGfx(owner);
    }
    {
        std::unique_lock<std::mutex> hold;
        if (m_waveOut)
            hold = m_waveOut->HoldRing();
        m_codec->Update(0.0f, 1);
    }
    WriteDecoderPicture();
    return qzOK;
}

qzEcode qzcDxTextureVideo::OpenMovie(qzcTextureVideo* owner)
{
    const char* name = owner->GetName();
    if (!owner->MayOpenFile()) {
        qzLogError("qzcDxTextureVideo::InitGfx -> Can't open video\n");
        return qzFAIL;
    }
    switch (gfx::Movie::Open(name, m_movie)) {
    case gfx::Movie::OpenResult::Opened:
        break;
    case gfx::Movie::OpenResult::NotFound:
    case gfx::Movie::OpenResult::Refused:
        qzLogError("qzcDxTextureVideo::InitGfx -> Can't open video\n");
        return qzFAIL;
    case gfx::Movie::OpenResult::Failed:
        qzLogError("qzcDxTextureVideo::InitGfx -> Can't add source filter\n");
        return qzFAIL;
    }
    if (!m_renderer)
        m_renderer.reset(new (std::nothrow) qzcDxVideoRenderer(this));
    if (!m_renderer) {
        qzLogError("qzcDxTextureVideo::InitGfx -> Could not create texture renderer object\n");
        return qzFAIL;
    }
    if (!m_movie->ConnectRenderer(m_renderer.get())) {
        qzLogError("qzcDxTextureVideo::InitGfx -> Could connect renderer filter to source filter\n");
        return qzFAIL;
    }
    m_movieSound = m_movie->ConnectSound();
    if (!m_movieSound)
        qzLogWarning("qzcDxTextureVideo::InitGfx -> no sound available\n");
    int32_t videoWidth, videoHeight;
    {
        std::lock_guard<std::mutex> hold(m_slot.mutex);
        videoWidth = m_slot.width;
        videoHeight = m_slot.height;
    }
    m_width = videoWidth;
    m_height = videoHeight;
    TextureSize(TextureCaps(), m_width, m_height);
    owner->privSetWidth(videoWidth);
    owner->privSetHeight(videoHeight);
    m_uScale = float(videoWidth) / float(m_width);
    m_vScale = float(videoHeight) / float(m_height);
    const qzEcode made = InitResource();
    if (made != qzOK)
        return made;
    return qzcDxResource::InitGfx(owner);
}

qzEcode qzcDxTextureVideo::InitResource()
{
    if (!m_codec && !m_movie)
        return qzFAIL;
    const qzEcode made = MakeTexture(1, m_codec ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5, "qzcDxTextureVideo");
    if (made != qzOK)
        return made;
    std::lock_guard<std::mutex> hold(m_slot.mutex);
    m_slot.newFrame = true;
    return qzOK;
}

IDirect3DBaseTexture9* qzcDxTextureVideo::GetTexture()
{
    auto* owner = static_cast<qzcTextureVideo*>(m_owner);
    if (owner && m_codec)
        AdvanceDecoder(owner);
    else if (owner && m_movie)
        AdvanceMovie(owner);
    return m_texture;
}

void qzcDxTextureVideo::AdvanceDecoder(qzcTextureVideo* owner)
{
    if (owner->IsPlaying() && !m_started) {
        if (m_timer)
            m_timer->Reset();
        m_started = true;
        // Started again after a pause, the output resumes where it stopped.
        if (m_waveOut) {
            m_waveOut->Start();
            m_lastSample = m_waveOut->Position();
        }
    }
    if (m_started && m_codec->end)
        owner->Play(0);
    if (!owner->IsPlaying()) {
        if (m_started) {
            m_started = false;
            owner->Play(0);
            if (m_waveOut)
                m_waveOut->Pause();
        }
        return;
    }
    int32_t ready = 0;
    if (m_timer) {
        m_timer->Update();
        ready = m_codec->Update(m_timer->GetElapsedTime(), 0);
    } else if (m_waveOut) {
        std::unique_lock<std::mutex> hold = m_waveOut->HoldRing();
        const uint32_t position = m_waveOut->Position();
        const uint32_t played = position - m_lastSample;
        m_lastSample = position;
        // The device never frees more than the ring holds, however long
        // the frame took.
        const uint64_t freed = uint64_t(m_codec->ringFree) + played;
        m_codec->ringFree = int32_t(std::min<uint64_t>(freed, uint64_t(m_codec->ringSize)));
        ready = m_codec->Update(float(double(played) / double(m_rate)), 0);
    }
    if (ready & 1)
        WriteDecoderPicture();
}

void qzcDxTextureVideo::AdvanceMovie(qzcTextureVideo* owner)
{
    if (owner->IsPlaying() && !m_started) {
        m_movie->SetPosition(0.0);
        m_movie->Run();
        m_started = true;
    }
    if (owner->IsPlaying() || m_started) {
        const gfx::Movie::State state = m_movie->GetState();
        if (state == gfx::Movie::State::Failed && !m_damageReported) {
            m_damageReported = true;
            qzLogError("qzcDxTextureVideo::GetTexture -> damaged video \"%s\", stopped\n",
                       owner->GetName() ? owner->GetName() : "");
        }
        if (state == gfx::Movie::State::Completed || state == gfx::Movie::State::Failed) {
            m_movie->Stop();
            m_started = false;
            owner->Play(0);
        }
    }
    if (!owner->IsPlaying() && m_started) {
        m_movie->Stop();
        m_started = false;
        owner->Play(0);
    }
    CopySlot();
}

void qzcDxTextureVideo::WriteDecoderPicture()
{
    D3DLOCKED_RECT locked{};
    if (!m_texture || FAILED(m_texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD)))
        return;
    m_codec->WriteFrame(static_cast<uint8_t*>(locked.pBits), int32_t(locked.Pitch));
    m_texture->UnlockRect(0);
}

void qzcDxTextureVideo::CopySlot()
{
    std::lock_guard<std::mutex> hold(m_slot.mutex);
    if (!m_slot.newFrame || !m_texture)
        return;
    D3DLOCKED_RECT locked{};
    if (FAILED(m_texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD)))
        return;
    const size_t row = size_t(m_slot.pitch);
    const int32_t rows = std::min(m_slot.height, m_height);
    if (row <= size_t(m_width) * 2)
        for (int32_t i = 0; i < rows; ++i)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(i) * size_t(locked.Pitch),
                        m_slot.pixels.data() + size_t(i) * row, row);
    m_texture->UnlockRect(0);
    m_slot.newFrame = false;
}

void qzcDxTextureVideo::ReleaseGfx(void* owner)
{
    if (m_codec) {
        m_codec->ring = nullptr;
        m_codec->ringSize = m_codec->ringFree = m_codec->ringWrite = 0;
    }
    CloseAll();
    qzcDxTextureDynamic::ReleaseGfx(owner);
}

void qzcDxTextureVideo::CloseAll()
{
    if (m_movie)
        m_movie->Stop();
    m_movie.reset();  // joins its thread before the renderer goes
    m_renderer.reset();
    m_movieSound = false;
    if (m_waveOut)
        m_waveOut->Reset();
    m_waveOut.reset();
    if (m_soundBuffer)
        qzFree(m_soundBuffer);
    m_soundBuffer = nullptr;
    if (m_timer)
        m_timer->Release();
    m_timer = nullptr;
    m_codec = nullptr;
    m_started = false;
    m_damageReported = false;
}
