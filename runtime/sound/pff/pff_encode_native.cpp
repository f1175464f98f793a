#include "runtime/sound/pff/pff_encode_native.h"

#include <string>
#include <vector>

#include "runtime/media/video/pff_video.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/file_finder.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/sound/pff/pff_codec.h"

namespace pff_natives {

namespace {

// The file system's usual path length.
constexpr size_t kPffPathLimit = 259;

// Whether `_PFFEncode`'s arguments give the encoder frames to write: a rate
// above 0, a video kind the player knows (or none, "", for sound only) whose
// frame folder can be read, and a video or a sound. Else a line naming the
// argument: the row has no result to say it, and the file is not made.
bool PffEncodeHasWork(const std::string& videoCodec, const std::string& folder, size_t soundCount, float rate)
{
    std::string refusal;
    if (!(rate > 0.0f)) {
        refusal = "the rate must be a number of frames a second above 0";
    } else if (!videoCodec.empty() && !PFF_VIDEO::PTR(PFF_VIDEO::Create(videoCodec.c_str()))) {
        refusal = "unknown video kind \"" + videoCodec + "\" (VIDEO_DDS, VIDEO_ODL, or \"\" for sound only)";
    } else if (!videoCodec.empty() && !FILE_FINDER().Open(folder, "*.*")) {
        refusal = "no frame folder \"" + folder + "\"";
    } else if (videoCodec.empty() && soundCount == 0) {
        refusal = "nothing to encode (no video kind and no sound)";
    }
    if (refusal.empty())
        return true;
    DebugPrint(("_PFFEncode : " + refusal + "\n").c_str());
    return false;
}

} // namespace

bool PFFEncode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    for (int i = 0; i < 4; ++i)
        if (arguments[i].type != TYPE_LIST || !arguments[i].GetList())
            return false;
    const LIST& video = *arguments[0].GetList();
    const LIST& sounds = *arguments[1].GetList();
    const LIST& nameAndRate = *arguments[3].GetList();
    if (nameAndRate.Count() < 2 || nameAndRate.At(0).type != TYPE_STRING || nameAndRate.At(1).type != TYPE_NUMERIC ||
        video.Count() < 2 || video.At(0).type != TYPE_STRING || video.At(1).type != TYPE_STRING)
        return false;
    std::vector<std::string> codecs, languages, files;
    for (uint32_t i = 0; i < sounds.Count(); ++i) {
        const SCRIPT_VALUE& item = sounds.At(i);
        if (item.type != TYPE_LIST || !item.GetList())
            return false;
        const LIST& track = *item.GetList();
        if (track.Count() < 3 || track.At(0).type != TYPE_STRING || track.At(1).type != TYPE_STRING ||
            track.At(2).type != TYPE_STRING)
            return false;
        codecs.push_back(core_natives::Latin1Of(*track.At(0).GetString()));
        languages.push_back(core_natives::Latin1Of(*track.At(1).GetString()));
        files.emplace_back();
        if (DataNameArgument(track.At(2), "_PFFEncode", 0, kPffPathLimit, files.back()) != NAME_ARGUMENT::kGood)
            return false;
    }
    // Without a video kind the frame folder is not read: no name to check.
    const std::string videoCodec = core_natives::Latin1Of(*video.At(0).GetString());
    std::string output, folder;
    if (DataNameArgument(nameAndRate.At(0), "_PFFEncode", 0, kPffPathLimit, output) != NAME_ARGUMENT::kGood ||
        (!videoCodec.empty() &&
         DataNameArgument(video.At(1), "_PFFEncode", 0, kPffPathLimit, folder) != NAME_ARGUMENT::kGood))
        return false;
    // The rate is in frames per second; the encoder takes a frame's
    // duration.
    const float rate = nameAndRate.At(1).AsFloat();
    if (!PffEncodeHasWork(videoCodec, folder, codecs.size(), rate))
        return false;
    const float step = 1.0f / rate;
    std::vector<const char*> codecTexts, languageTexts, fileTexts;
    for (size_t i = 0; i < codecs.size(); ++i) {
        codecTexts.push_back(codecs[i].c_str());
        languageTexts.push_back(languages[i].c_str());
        fileTexts.push_back(files[i].c_str());
    }
    PFF_CODEC writer;
    const bool written = writer.Open(output.c_str(), true) &&
                         writer.Encode(videoCodec.c_str(), folder.c_str(), uint32_t(codecs.size()), codecTexts.data(),
                                       languageTexts.data(), fileTexts.data(), 0, nullptr, nullptr, step);
    if (!written) {
        // A video that could not be written is the script's error; an
        // earlier file of the name is as it was.
        const std::string why = writer.GetWriteFailure().empty() ? "the data could not be written" : writer.GetWriteFailure();
        DebugPrint(("_PFFEncode: cannot write \"" + output + "\" (" + why + ")\n").c_str());
        return false;
    }
    thread->result.Clear();
    thread->result.SetBoolean(1);
    return true;
}

} // namespace pff_natives
