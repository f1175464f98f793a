// VORBIS_READER over libvorbisfile's callbacks: read, seek, close and tell
// on an IO.
//
// The callbacks: read copies size x count bytes with IO::ReadBlock and
// answers the items the position advanced over; seek maps SEEK_SET,
// SEEK_CUR and SEEK_END onto IO::Seek, IO::Skip and IO::SeekFromEnd
// (answering 0, or -1 for a failure, an offset outside 32 bits or any other
// origin); close leaves the stream open; tell is IO::Tell. The damaged
// bytes are counted by libogg's page sync, as the decoder finds pages.
#include "runtime/sound/buffers/vorbis_reader.h"

#include <cerrno>
#include <cstdio>

#include <vorbis/vorbisfile.h>

#include "runtime/base/files/io.h"

namespace {

size_t ReadCallback(void* out, size_t size, size_t count, void* source)
{
    IO& io = *static_cast<IO*>(source);
    errno = 0;  // libvorbisfile reads a nonzero errno beside 0 bytes as a failure
    if (size == 0 || count == 0)
        return 0;
    const uint64_t wanted = uint64_t(size) * count;
    const uint32_t bytes = wanted > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(wanted);
    const uint32_t before = io.Tell();
    if (!io.ReadBlock(out, bytes)) {
        errno = EIO;
        return 0;
    }
    return (io.Tell() - before) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    IO& io = *static_cast<IO*>(source);
    switch (origin) {
    case SEEK_SET:
        return offset >= 0 && offset <= 0xFFFFFFFF && io.Seek(uint32_t(offset)) ? 0 : -1;
    case SEEK_CUR:
        return offset >= INT32_MIN && offset <= INT32_MAX && io.Skip(int32_t(offset)) ? 0 : -1;
    case SEEK_END:
        return offset <= 0 && -offset <= 0xFFFFFFFF && io.SeekFromEnd(uint32_t(-offset)) ? 0 : -1;
    default:
        return -1;
    }
}

int CloseCallback(void*) { return 1; }

long TellCallback(void* source) { return long(static_cast<IO*>(source)->Tell()); }

const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

} // namespace

uint64_t CountDamagedOggBytes(IO& stream)
{
    constexpr uint32_t kChunk = 1u << 16;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    uint64_t damaged = 0;
    for (;;) {
        ogg_page page;
        const long seek = ogg_sync_pageseek(&sync, &page);
        if (seek < 0) {
            damaged += uint64_t(-seek);
            continue;
        }
        if (seek > 0)
            continue;
        char* buffer = ogg_sync_buffer(&sync, kChunk);
        const uint32_t before = stream.Tell();
        if (!buffer || !stream.ReadBlock(buffer, kChunk))
            break;
        const uint32_t got = stream.Tell() - before;
        if (got == 0 || ogg_sync_wrote(&sync, long(got)) != 0)
            break;
    }
    ogg_sync_clear(&sync);
    return damaged;
}

VORBIS_READER::VORBIS_READER(IO& stream) : m_file(std::make_unique<OggVorbis_File>())
{
    if (ov_open_callbacks(&stream, m_file.get(), nullptr, 0, kCallbacks) != 0) {
        m_file.reset();  // a failed open has cleared the file itself
        return;
    }
    const vorbis_info* info = ov_info(m_file.get(), 0);
    if (!info || info->channels < 1 || info->rate < 1)
        return;
    // The frames of the links that play: up to the first of other channels
    // or another rate.
    ogg_int64_t total = 0;
    for (long link = 0; link < ov_streams(m_file.get()); ++link) {
        const vorbis_info* linkInfo = ov_info(m_file.get(), int(link));
        const ogg_int64_t frames = ov_pcm_total(m_file.get(), int(link));
        if (!linkInfo || linkInfo->channels != info->channels || linkInfo->rate != info->rate)
            break;
        if (frames < 0)
            return;
        total += frames;
    }
    // Opening a chained stream reads every link's headers and may leave the
    // decoder in the last link: back to the first one's start.
    if (ov_streams(m_file.get()) > 1 && ov_raw_seek(m_file.get(), 0) != 0)
        return;
    m_channels = uint32_t(info->channels);
    m_rate = uint32_t(info->rate);
    m_totalFrames = uint64_t(total);
    m_open = true;
}

VORBIS_READER::~VORBIS_READER()
{
    if (m_file)
        ov_clear(m_file.get());
}

int32_t VORBIS_READER::Read(void* out, uint32_t bytes)
{
    if (!m_open)
        return -1;
    const uint32_t frameBytes = m_channels * 2;
    bytes -= bytes % frameBytes;
    if (bytes > 0x7FFFFFFFu - 0x7FFFu)
        bytes = (0x7FFF0000u / frameBytes) * frameBytes;
    for (;;) {
        if (bytes == 0)
            return 0;
        int link = 0;
        const long got = ov_read(m_file.get(), static_cast<char*>(out), int(bytes), 0, 2, 1, &link);
        if (got == OV_HOLE) {
            ++m_gaps;  // a gap in the pages: decoding goes on after it
            continue;
        }
        if (got < 0)
            return -1;
        if (got > 0) {
            // A link of other channels or another rate ends the sound.
            const vorbis_info* info = ov_info(m_file.get(), link);
            if (!info || uint32_t(info->channels) != m_channels || uint32_t(info->rate) != m_rate)
                return 0;
        }
        return int32_t(got);
    }
}
