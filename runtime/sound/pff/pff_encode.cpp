// PFF_CODEC::Encode: a whole PFF file from a folder of frame pictures and
// WAV files. Frame i has the time i x step; each frame holds the next
// picture's video block (size 0 for a picture the codec refuses or whose
// block passes the player's look-ahead) and one
// block per live sound track for [t, t + step); the frames end with the
// first frame that got no block, which is written empty, then "ENDFILE".
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/natives/file_finder.h"
#include "runtime/sound/pff/pff_codec.h"

namespace {

struct TRACK {
    std::unique_ptr<PFF_SOUND> codec;
    std::unique_ptr<IO_FILE> input;
    uint8_t number = 0;  // its place among the header's sound entries
};

// The next entry of the search that is a file; false at the end.
bool NextPicture(FILE_FINDER& finder, bool first)
{
    if (!first && !finder.Next())
        return false;
    while (finder.GetName() && finder.IsDirectory())
        if (!finder.Next())
            return false;
    return finder.GetName() != nullptr;
}

// Writes a u32 0 to patch later; its position.
uint32_t SizePlaceholder(IO& output)
{
    const uint32_t at = output.Tell();
    output.WriteUInt(0);
    return at;
}

// The bytes written after the placeholder, written into it.
uint32_t PatchSize(IO& output, uint32_t at)
{
    const uint32_t size = output.Tell() - at - 4;
    output.Seek(at);
    output.WriteUInt(size);
    output.SeekFromEnd(0);
    return size;
}

// A track's input when its codec carries it; null (with a message) when
// not.
std::unique_ptr<IO_FILE> OpenTrackInput(const PFF_SOUND& codec, const char* codecName, const char* path,
                                        double frameStep)
{
    auto input = std::make_unique<IO_FILE>(path, false);
    WAVE_FORMAT format;
    if (!input->IsOpen() || !RiffWaveParse(*input, format)) {
        DebugPrint((std::string("Warning : ") + codecName + " track left out, no WAV file: " + path + "\n").c_str());
        return nullptr;
    }
    const char* need = codec.Needs(format);
    if (!need)
        need = codec.NeedsStep(format, input->Tell(), frameStep);
    if (need) {
        RefuseTrack(codecName, need);
        return nullptr;
    }
    input->Seek(0);
    return input;
}

}  // namespace

bool PFF_CODEC::Encode(const char* videoCodec, const char* framesFolder, uint32_t soundCount,
                       const char* const soundCodecs[], const char* const languages[],
                       const char* const soundFiles[], uint32_t subtitleCount,
                       const char* const subtitleLanguages[], const char* const subtitleFiles[], float frameStep)
{
    if (!m_file || !m_file->IsWriting())
        return false;
    // A step that does not move time on would never end.
    if (!(frameStep > 0.0f)) {
        DebugPrint("Warning : PFF encode needs a frame step above 0\n");
        return false;
    }
    IO_FILE& output = *m_file;
    output.WriteString(pff::kMagic);
    PFF_VIDEO::PTR video(PFF_VIDEO::Create(videoCodec));
    if (video) {
        video->CreateTexture(m_name.c_str(), false);
        output.WriteString(videoCodec);
    }
    FILE_FINDER finder;
    const std::string folder = framesFolder ? framesFolder : "";
    bool picture = video && finder.Open(folder, "*.*") && NextPicture(finder, true);

    std::vector<TRACK> tracks;
    for (uint32_t i = 0; i < soundCount; ++i) {
        std::unique_ptr<PFF_SOUND> codec(PFF_SOUND::Create(soundCodecs[i]));
        if (!codec)
            continue;
        std::unique_ptr<IO_FILE> input = OpenTrackInput(*codec, soundCodecs[i], soundFiles[i], double(frameStep));
        if (!input)
            continue;
        // Numbered as the reader numbers the header's sound entries.
        TRACK track{std::move(codec), std::move(input), uint8_t(tracks.size())};
        output.WriteString(soundCodecs[i]);
        output.WriteString(std::string(languages[i]).substr(0, pff::kMaxLanguage - 1).c_str());
        tracks.push_back(std::move(track));
    }
    for (uint32_t i = 0; i < subtitleCount; ++i) {
        // Announced only: subtitles are not stored.
        output.WriteString(pff::kText);
        output.WriteString(std::string(subtitleLanguages[i]).substr(0, pff::kMaxLanguage - 1).c_str());
        IO_FILE announced(subtitleFiles[i], false);
    }
    output.WriteString(pff::kEndHeader);

    for (uint32_t frame = 0;; ++frame) {
        const double t = double(frame) * double(frameStep);
        if (t > kLastEncodedTime)
            break;
        output.WriteString(pff::kFrame);
        const uint32_t frameSizeAt = SizePlaceholder(output);
        output.WriteDouble(t);
        bool blocks = false;
        if (video && picture) {
            output.WriteString(pff::kVideo);
            const std::string path = folder + "/" + finder.GetName();
            // The block is made in memory: one the player cannot read ahead
            // is left out (an empty block shows the last picture again).
            IO_MEM block;
            video->Encode(block, path.c_str(), t);
            if (block.GetSize() > pff::kLookAhead) {
                char line[160];
                std::snprintf(line, sizeof line, "Warning : picture left out, its block of %u bytes passes the "
                              "player's 768 KB look-ahead: ", unsigned(block.GetSize()));
                DebugPrint((line + path + "\n").c_str());
                video->ForgetLastBlock();
                output.WriteUInt(0);
            } else {
                output.WriteUInt(block.GetSize());
                output.WriteBlock(block.GetData(), block.GetSize());
            }
            blocks = true;
            picture = NextPicture(finder, false);
        }
        for (TRACK& track : tracks) {
            if (!track.codec)
                continue;
            output.WriteString(pff::kSound);
            const uint32_t at = SizePlaceholder(output);
            output.WriteUChar(track.number);
            const bool more = track.codec->Encode(*track.input, output, t, t + double(frameStep));
            PatchSize(output, at);
            blocks = true;
            if (!more) {
                track.codec.reset();
                track.input.reset();
            }
        }
        output.WriteString(pff::kEndFrame);
        const uint32_t size = PatchSize(output, frameSizeAt);
        char line[96];
        std::snprintf(line, sizeof line, "FRAME %f to %f size %i\n", t, t + double(frameStep), int(size));
        DebugPrint(line);
        if (!blocks)
            break;
    }
    output.WriteString(pff::kEndFile);
    const bool written = output.Finish(true);
    if (!written) {
        m_writeFailure = output.GetFailureReason();
        if (m_writeFailure.empty())
            m_writeFailure = "the data could not be written";
    }
    m_file.reset();
    return written;
}
