// qzcTextureVideo: opens its file the first time it is opened with the
// renderer; Ogg files get the engine's Theora codec, others are left to the
// twin. Only the name is stored and copied.
#include "engine/scene/textures/texture_video.h"

#include <cstring>

#include "engine/foundation/file.h"
#include "engine/foundation/ptr.h"

QZ_DEFINE_CLASS(qzcTextureVideo, TextureVideo, 72, {16})

namespace {
constexpr uint32_t kOpenRead = 1;
constexpr qzEcode kNoFile = 2;
}  // namespace

qzcTextureVideo::NameRule qzcTextureVideo::s_nameRule = nullptr;

void qzcTextureVideo::RegisterNameRule(NameRule rule) { s_nameRule = rule; }

bool qzcTextureVideo::MayOpenFile() const
{
    const char* name = GetName();
    return name && *name && (!s_nameRule || s_nameRule(name));
}

qzcTextureVideo::~qzcTextureVideo()
{
    if (m_codec)
        m_codec->Destroy();
}

_qzBitmapFormat qzcTextureVideo::GetFormat(int32_t) { return m_codec ? qzFMT_A8R8G8B8 : 23; }

qzEcode qzcTextureVideo::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    return qzcBaseTexture::CopyIt(source, clonage);
}

qzEcode qzcTextureVideo::InitGfxRT(uint32_t flags, void* context)
{
    if (m_codec)
        return qzOK;
    qztPtr<qzcBaseFile> file(static_cast<qzcBaseFile*>(qzCreate(qzCLASS_File)));
    if (!file || !MayOpenFile() || file->Open(GetName(), kOpenRead) != qzOK)
        return kNoFile;
    char magic[4] = {};
    const bool ogg = file->GetSize() >= 4 && file->Read(magic, 4) == qzOK && std::memcmp(magic, "OggS", 4) == 0;
    file->Seek(0, qzSEEK_SET);
    if (ogg) {
        qzcVideoCodec* codec = qzNewVideoCodecTheora(file);
        if (codec && codec->Open() == 0) {
            m_codec = codec;
            m_width = codec->GetWidth();
            m_height = codec->GetHeight();
        } else if (codec) {
            codec->Destroy();
        }
    }
    file = nullptr;
    return qzcBaseTexture::InitGfxRT(flags, context);
}
