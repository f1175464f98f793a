// fuzz_seeds: writes the seed corpora of the fuzz targets, made by the
// system's own writers (the compiler, the archive writer, the engine's
// chunk writer, the objects' save records, the node-tree writer), by the
// Ogg Vorbis and Theora encoders, or built byte by byte by the rules of
// each format, so a fuzz run starts from real inputs and no binary file is
// kept in the sources.
//
// Usage: fuzz_seeds <folder>. Writes <folder>/<target>/seed-<n> for every
// fuzz target: script, program, reload, include, path, archive, bitmap,
// wave, vorbis, chunk-file (scene, mesh, animation, storage), deflate,
// Huffman, glyph, game settings, value and sound save, saved script values, event
// objects, object graphs, saved data and texts of the core natives,
// scripted objects, pads, node modifiers, level items, saved levels,
// characters and scenes, node-tree, video and movie targets, PFF files
// and blocks, wavelet frames, TGA pictures and shader functions, each laid out
// as its target reads its input (a selector or key byte first where the
// target takes one). Every seed is checked against its reader (compiled
// programs load, archives mount, wave headers parse, sounds and clips open
// at their size, chunk files and save records load and save to the same
// bytes, saved levels, characters and scenes load whole, deflate and
// Huffman blocks give their bytes back, fonts open, node trees load into a
// fresh scene); the exit status is non-zero when a seed could not be made or
// checked, so the build's run of it is a test too. Runs on one thread.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/file_zip.h"
#include "engine/scene/animation/control_prs.h"
#include "engine/scene/textures/texture_video.h"
#include "platform/files.h"
#include "platform/gfx/shader.h"
#include "platform/glyphs.h"
#include "runtime/base/files/big_file.h"
#include "runtime/base/files/huffman_coder.h"
#include "runtime/services/input/control_manager.h"
#include "runtime/services/input/key_control.h"
#include "runtime/services/input/pad.h"
#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/level/node_modifier.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/script/program/damaged_programs.h"
#include "runtime/script/saves/saved_data.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/natives/text_file_codec.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "runtime/sound/buffers/vorbis_reader.h"
#include "runtime/sound/pff/pff_reader.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "tests/fuzz/save_game_seeds.h"
#include "tests/fuzz/script_fuzz_support.h"
#include "tests/support/object_links.h"
#include "fuzz_files.h"
#include "tests/fuzz/format_seeds.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

namespace {

using BYTES = std::vector<uint8_t>;

int g_failures = 0;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", what.c_str());
    ++g_failures;
}

void WriteSeeds(const std::string& folder, const char* target, const std::vector<BYTES>& seeds)
{
    const std::string dir = folder + "/" + target;
    if (!platform::MakeDirectory(dir.c_str()) && !platform::IsDirectory(dir.c_str())) {
        Fail("cannot make " + dir);
        return;
    }
    for (size_t i = 0; i < seeds.size(); ++i)
        WriteFuzzFile(dir + "/seed-" + std::to_string(i), seeds[i].data(), seeds[i].size());
}

BYTES Text(const char* text) { return BYTES(text, text + std::strlen(text)); }

void PutU16(BYTES& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(BYTES& out, uint32_t v)
{
    PutU16(out, v & 0xFFFFu);
    PutU16(out, v >> 16);
}

// Programs of the language alone (no natives), which every script target
// can run: arithmetic, texts, lists in place and by copy, dictionaries are
// left out (a native class), functions, recursion, lambdas, classes with a
// parent declared late, foreach, models.
const char* const kScripts[] = {
    "set a 1\nset b a + 2 * 3\nset c b / 2\nset d b % 4\n",
    "set s \"ab\"\nset t tostring [s \"cd\" 12]\nset n count [1 2 3]\n",
    "set L []\nset i 0\nwhile i < 10 [ set L lastput i L set i i + 1 ]\nset M L\nset L firstput 5 L\n"
    "set x item 2 L\nset L butlast L\nset L butfirst L\n",
    "to fact n [ if n < 2 [ return 1 ] return n * ( fact n - 1 ) ]\nset f fact 6\n",
    "set l lambda x [ return x + 1 ]\nset y l : 4 ?\n",
    "class A set v 1 to get : return me.v end end\n"
    "class B inherit A set w 2 to sum : return me.v + me.w end end\n"
    "set o new B\nset r o.sum:\n",
    "class A end\nclass C set c 3 end\nclass A inherit C set a 1 to f : return me.a + me.c end end\n"
    "set o new A\nset r o.f:\n",
    "set total 0\nforeach v in [1 2 3 4] [ set total total + v ]\n",
    "model P x y end\nset p using P [1 2]\nset q p.x + p.y\n",
    "set i 0\nwhile i < 5 [ if i < 3 [ set i i + 2 ] set i i + 1 ]\n",
    // A global read by reference that the next operand's call replaces.
    "set L [1 2 3]\nto f [ set L [4 5 6 7 8 9 10 11] return 0 ]\nset x [\"item: \" item f L]\n",
};

BYTES Compiled(const char* source)
{
    COMPILER compiler;
    if (!compiler.Load(reinterpret_cast<const uint8_t*>(source), uint32_t(std::strlen(source))) ||
        !compiler.Prepare()) {
        Fail(std::string("does not compile: ") + source);
        return {};
    }
    IO_MEM io;
    if (!compiler.SaveCompiledProgram(io, false)) {
        Fail(std::string("does not save: ") + source);
        return {};
    }
    BYTES form(io.GetData(), io.GetData() + io.GetSize());
    std::unique_ptr<SCRIPT> loaded(CreateScriptFromData(form.data(), uint32_t(form.size()), nullptr));
    std::string refusal;
    if (!loaded || !loaded->Prepare())
        Fail(std::string("saved form does not load: ") + source);
    else if (!loaded->VerifyCalls(refusal))
        Fail("the verifier refuses the saved form (" + refusal + "): " + source);
    return form;
}

// A 24-bit bottom-up BMP of w x h pixels and an 8-bit one with a palette of
// `colours` entries.
BYTES Bmp(uint32_t w, uint32_t h, uint32_t bits, uint32_t colours)
{
    const uint32_t row = ((w * bits + 31) / 32) * 4;
    const uint32_t palette = bits <= 8 ? colours * 4 : 0;
    const uint32_t offset = 14 + 40 + palette;
    BYTES out = {'B', 'M'};
    PutU32(out, offset + row * h);
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, h);
    PutU16(out, 1);
    PutU16(out, bits);
    PutU32(out, 0);  // no compression
    PutU32(out, row * h);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, bits <= 8 ? colours : 0);
    PutU32(out, 0);
    for (uint32_t i = 0; i < colours && bits <= 8; ++i) {
        out.push_back(uint8_t(i * 40));
        out.push_back(uint8_t(255 - i * 40));
        out.push_back(uint8_t(i * 13));
        out.push_back(0);
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < row; ++x)
            out.push_back(uint8_t(bits <= 8 ? (x + y) % colours : x * 17 + y * 31));
    return out;
}

// An uncompressed true-colour TGA (type 2) of 24 or 32 bits per pixel.
BYTES Tga(uint32_t w, uint32_t h, uint32_t bits)
{
    BYTES out = {0, 0, 2, 0, 0, 0, 0, 0};
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, w);
    PutU16(out, h);
    out.push_back(uint8_t(bits));
    out.push_back(bits == 32 ? 8 : 0);
    for (uint32_t i = 0; i < w * h * (bits / 8); ++i)
        out.push_back(uint8_t(i * 29));
    return out;
}

// A TGA header alone (18 bytes) of an image type and depth, claiming
// w x h pixels: the types that carry no pixel data (0, 4 to 8, 12 and
// above) stand for pictures the file does not hold.
BYTES TgaHeaderOnly(uint8_t type, uint8_t bits, uint32_t w, uint32_t h)
{
    BYTES out = {0, 0, type, 0, 0, 0, 0, 0};
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, w);
    PutU16(out, h);
    out.push_back(bits);
    out.push_back(0);
    return out;
}

BYTES Wave(uint32_t channels, uint32_t bits, uint32_t rate, uint32_t frames)
{
    const uint32_t align = channels * bits / 8;
    const uint32_t data = frames * align;
    BYTES out = Text("RIFF");
    PutU32(out, 36 + data);
    for (char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * align);
    PutU16(out, align);
    PutU16(out, bits);
    for (char c : std::string("data"))
        out.push_back(uint8_t(c));
    PutU32(out, data);
    for (uint32_t i = 0; i < data; ++i)
        out.push_back(uint8_t(i * 7));
    IO_MEM_EXTERNAL stream(out.data(), uint32_t(out.size()), false);
    WAVE_FORMAT format;
    if (!RiffWaveParse(stream, format))
        Fail("a wave seed does not parse");
    return out;
}

// An Ogg Vorbis stream of `frames` frames of a falling tone, encoded by
// libvorbisenc at a variable rate of the given quality.
BYTES Vorbis(const std::string& scratch, int channels, long rate, float quality, int frames)
{
    BYTES out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        Fail("the vorbis encoder refused its settings");
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "fuzz_seeds");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(rate) + channels);
    ogg_page page;
    ogg_packet packet;
    auto putPage = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    {
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &code);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &code);
        while (ogg_stream_flush(&stream, &page) != 0)
            putPage();
    }
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    putPage();
            }
        }
    };
    for (int done = 0; done < frames; done += 512) {
        const int count = std::min(512, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i) {
            const double t = done + i;
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = 0.5f * float(std::sin(t * (0.05 + 0.02 * c) * (1.0 - 0.5 * t / frames)));
        }
        vorbis_analysis_wrote(&dsp, count);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);

    // Read back as the sound loader reads a file.
    const std::string path = scratch + "/seed.ogg";
    WriteFuzzFile(path, out.data(), out.size());
    IO_FILE in(path.c_str(), false);
    VORBIS_READER reader(in);
    if (!reader.IsOpen() || reader.GetChannels() != uint32_t(channels) || reader.GetRate() != uint32_t(rate) ||
        reader.GetTotalFrames() != uint64_t(frames))
        Fail("a vorbis seed does not read back");
    return out;
}

// An Ogg Theora clip of `frames` frames of w x h pixels (multiples of 16)
// at 25 frames a second, a moving gradient, encoded by libtheoraenc; it
// must open in the video texture's Theora reader at that size.
BYTES Theora(uint32_t w, uint32_t h, int frames)
{
    BYTES out;
    th_info info;
    th_info_init(&info);
    info.frame_width = info.pic_width = w;
    info.frame_height = info.pic_height = h;
    info.fps_numerator = 25;
    info.fps_denominator = 1;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.pixel_fmt = TH_PF_420;
    info.quality = 32;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder) {
        Fail("the theora encoder refused its settings");
        return out;
    }
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(w * 131 + h));
    ogg_page page;
    ogg_packet packet;
    auto putPage = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    th_comment comment;
    th_comment_init(&comment);
    for (bool first = true; th_encode_flushheader(encoder, &comment, &packet) > 0; first = false) {
        ogg_stream_packetin(&stream, &packet);
        if (first)  // the first header alone on the first page
            while (ogg_stream_flush(&stream, &page) != 0)
                putPage();
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage();
    th_comment_clear(&comment);
    std::vector<uint8_t> luma(w * h), chroma(w * h / 4);
    for (int frame = 0; frame < frames; ++frame) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                luma[y * w + x] = uint8_t(x * 4 + y * 2 + frame * 16);
        for (size_t i = 0; i < chroma.size(); ++i)
            chroma[i] = uint8_t(128 + int(i % 7) * 8 - frame);
        th_ycbcr_buffer planes = {{int(w), int(h), int(w), luma.data()},
                                  {int(w / 2), int(h / 2), int(w / 2), chroma.data()},
                                  {int(w / 2), int(h / 2), int(w / 2), chroma.data()}};
        th_encode_ycbcr_in(encoder, planes);
        while (th_encode_packetout(encoder, frame == frames - 1, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                putPage();
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage();
    ogg_stream_clear(&stream);
    th_encode_free(encoder);

    bool opens = false;
    {
        qztPtr<qzcFileMem> file;
        file.New();
        if (file->Open(out.data(), uint32_t(out.size())) == qzOK) {
            qzcVideoCodec* codec = qzNewVideoCodecTheora(file);
            opens = codec && codec->Open() == 0 && codec->GetWidth() == int32_t(w) && codec->GetHeight() == int32_t(h);
            if (codec)
                codec->Destroy();
        }
    }
    if (!opens)
        Fail("a theora seed does not open");
    return out;
}

// An archive of two members written by the archive writer, behind the
// target's key-length byte and key.
BYTES Archive(const std::string& scratch, const std::vector<uint8_t>& key)
{
    const std::string folder = scratch + "/members/";
    platform::MakeDirectory(folder.c_str());
    const char* names[] = {"a.txt", "sub/b.dat"};
    platform::MakeDirectory((folder + "sub").c_str());
    const BYTES first = Text("first member\n");
    const BYTES second = Bmp(2, 2, 24, 0);
    WriteFuzzFile(folder + names[0], first.data(), first.size());
    WriteFuzzFile(folder + names[1], second.data(), second.size());
    const std::string path = scratch + "/seed.big";
    if (!BIG_FILE::Create(2, names, path.c_str(), folder.c_str(), uint32_t(key.size()), key.data())) {
        Fail("the archive writer failed");
        return {};
    }
    BYTES out = {uint8_t(key.size())};
    out.insert(out.end(), key.begin(), key.end());
    std::FILE* file = platform::OpenFile(path.c_str(), "rb");
    if (!file) {
        Fail("the written archive is missing");
        return {};
    }
    for (int c; (c = std::fgetc(file)) != EOF;)
        out.push_back(uint8_t(c));
    std::fclose(file);
    if (!BIG_FILE::Mount(path.c_str(), uint32_t(key.size()), key.data()))
        Fail("the written archive does not mount");
    BIG_FILE::CloseAll();
    return out;
}

template <class T>
T* Make()
{
    return static_cast<T*>(qzCreateFrom(T::StaticClass()));
}

template <class T>
T* Child(qzcNode* parent, const char* name)
{
    T* node = Make<T>();
    node->SetName(name);
    node->Link(parent);
    return node;
}

// The chunk file of a graph, written by the engine's chunk writer with
// those flags (2: compressed); it must load and save to the same bytes.
BYTES ChunkFile(qzcReference* top, uint32_t flags)
{
    qzEcode result = qzFAIL;
    const std::string bytes = SaveToMemory(top, flags, &result);
    qztPtr<qzcReference> again = LoadFromMemory(bytes.data(), bytes.size());
    if (result != qzOK || !again || SaveToMemory(again, flags) != bytes)
        Fail(std::string("a chunk file of a ") + top->Class()->name + " does not load back");
    return BYTES(bytes.begin(), bytes.end());
}

// A scene of a node chain, an animated node, a light, a camera, two
// objects sharing a material, one with an editable mesh and one with a
// plain vertex-buffer mesh, and a skin; then tracks on their own.
std::vector<BYTES> ChunkFiles()
{
    qztPtr<qzcScene> scene(Make<qzcScene>());
    scene->SetName("world");
    qzcNode* hip = Child<qzcNode>(scene, "hip");
    qzcNode* knee = Child<qzcNode>(hip, "knee");
    knee->SetXformTM(qzsMatrix3x4(qzsPoint3f(0, 1, 0), qzsPoint3f(-1, 0, 0), qzsPoint3f(0, 0, 1), qzsPoint3f(0, 2, 0)));

    qzcKeysPoint3fLinear* path = Make<qzcKeysPoint3fLinear>();
    const qzsKeyPoint3fLinear keys[] = {{0, {0, 0, 0}}, {10, {0, 5, 0}}, {20, {3, 5, 1}}};
    path->SetKeys(keys, 3);
    qzcKeysQuatLinear* turn = Make<qzcKeysQuatLinear>();
    const qzsKeyQuatLinear turns[] = {{0, {0, 0, 0, 1}}, {20, {0, 0, 0.7071068f, 0.7071068f}}};
    turn->SetKeys(turns, 2);
    qzcPosRotScl* control = Make<qzcPosRotScl>();
    control->SetPosKeys(path);
    control->SetRotKeys(turn);
    knee->GetControlList().add(control);

    qzcNode* lamp = static_cast<qzcNode*>(qzCreate(qzCLASS_LightOmni));
    lamp->SetName("lamp");
    lamp->Link(hip);
    Child<qzcCamera>(scene, "eye");

    qzcMaterial* paint = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
    paint->SetName("paint");
    qzcMeshEx* editable = Make<qzcMeshEx>();
    editable->AllocVertices(4);
    for (int32_t k = 0; k < 4; ++k)
        editable->GetVertex(k) = qzsPoint3f(float(k & 1), float(k >> 1), 0.0f);
    editable->AllocNormals();
    editable->AllocBaseIndices();
    editable->SetBoundingSphere(qzsSphere(qzsPoint3f(0.5f, 0.5f, 0.0f), 0.75f));
    qzcObject* first = Child<qzcObject>(hip, "first");
    first->SetMesh(editable);
    first->GetMaterials().add(paint);
    qzcMesh* plain = Make<qzcMesh>();
    for (int i = 0; i < 24; ++i)
        plain->GetVertexBuffer().add(uint8_t(i * 11));
    for (int i = 0; i < 6; ++i)
        plain->GetIndexBuffer().add(uint8_t(i % 2));
    plain->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 7, 8});
    qzcObject* second = Child<qzcObject>(scene, "second");
    second->SetMesh(plain);
    second->GetMaterials().add(paint);
    // A skin on the knee: a plain skinned mesh of one triangle drawn by two
    // submeshes, two bones a vertex.
    qzcMeshSkin* skinned = Make<qzcMeshSkin>();
    for (int c = 0; c < 3; ++c) {
        uint8_t record[20] = {};
        const float position[3] = {float(c & 1), float(c >> 1), 0.0f};
        std::memcpy(record, position, sizeof(position));
        record[13] = 1;
        record[18] = 100;
        for (uint8_t byte : record)
            skinned->GetVertexBuffer().add(byte);
    }
    for (int i = 0; i < 6; ++i) {  // 0, 1, 2, 0, 1, 2 as 16-bit indices
        skinned->GetIndexBuffer().add(uint8_t(i % 3));
        skinned->GetIndexBuffer().add(0);
    }
    skinned->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 0, 20});
    skinned->GetSubmeshBuffer().add(qzsSubmesh{3, 1, 0, 0, 20});
    skinned->SetBonesPerVertex(2);
    skinned->GetLocalTM().add(qzsMatrix3x4(1.0f));
    skinned->GetLocalTM().add(qzsMatrix3x4(1.0f));
    qzcSkin* skin = Child<qzcSkin>(knee, "skin");
    skin->SetMesh(skinned);
    skin->GetMaterials().add(paint);
    skin->AddBone(hip);
    skin->AddBone(knee);
    scene->Update(0);

    qztPtr<qzcKeysF32Linear> fade(Make<qzcKeysF32Linear>());
    const qzsKeyF32Linear fades[] = {{0, 1.0f}, {5, 0.25f}, {30, 0.0f}};
    fade->SetKeys(fades, 3);
    std::vector<BYTES> files = {ChunkFile(scene, 0), ChunkFile(scene, 2), ChunkFile(control, 0), ChunkFile(fade, 0)};
    // The skinned mesh's last vertex record cut after its bone numbers: a
    // renderer twin must refuse it before reading the weights it lacks.
    for (int b = 0; b < 4; ++b)
        skinned->GetVertexBuffer().removeAt(skinned->GetVertexBuffer().size() - 1);
    files.push_back(ChunkFile(scene, 0));
    return files;
}

BYTES Bytes(std::initializer_list<BYTES> parts)
{
    BYTES out;
    for (const BYTES& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// ---- PFF videos and the picture codecs

void PutString(BYTES& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text) + 1); }

void PutDouble(BYTES& out, double value)
{
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    out.insert(out.end(), raw, raw + 8);
}

struct PFF_BLOCK_SEED {
    const char* kind;  // "VIDEO" or "SOUND"
    BYTES payload;     // a sound block's track byte first
};

// A PFF file: "PFF0.0", the header entries, then frames of the blocks
// given (their sizes worked out from the layout), then "ENDFILE".
BYTES PffFile(const std::vector<const char*>& entries,
              const std::vector<std::pair<double, std::vector<PFF_BLOCK_SEED>>>& frames)
{
    BYTES out;
    PutString(out, "PFF0.0");
    for (const char* entry : entries)
        PutString(out, entry);
    PutString(out, "ENDHEADER");
    for (const auto& frame : frames) {
        BYTES body;
        PutDouble(body, frame.first);
        for (const PFF_BLOCK_SEED& block : frame.second) {
            PutString(body, block.kind);
            PutU32(body, uint32_t(block.payload.size()));
            body.insert(body.end(), block.payload.begin(), block.payload.end());
        }
        PutString(body, "ENDFRAME");
        PutString(out, "FRAME");
        PutU32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    PutString(out, "ENDFILE");
    return out;
}

// A "VIDEO_DDS" first block: u32 data size, a DDS header of the size, the
// flags of a Huffman-packed key frame.
BYTES DdsStreamHeader(uint32_t width, uint32_t height, uint32_t dataSize)
{
    BYTES out;
    PutU32(out, dataSize);
    BYTES header = Text("DDS ");
    for (uint32_t field : {124u, 0x1007u, height, width})
        PutU32(header, field);
    header.resize(128, 0);
    std::memcpy(header.data() + 84, "DXT1", 4);
    out.insert(out.end(), header.begin(), header.end());
    out.push_back(0x02);
    return out;
}

// A "SOUND_WAV" block of track 0: the WAV header on the first, then u32 L
// and L bytes of samples.
BYTES WavBlock(const BYTES& header, uint32_t length)
{
    BYTES out = {0};
    out.insert(out.end(), header.begin(), header.end());
    PutU32(out, length);
    for (uint32_t i = 0; i < length; ++i)
        out.push_back(uint8_t(i * 37));
    return out;
}

// Blocks as pff_fuzz reads them after its mode byte: u32 size, bytes.
BYTES FuzzBlocks(uint8_t mode, const std::vector<BYTES>& blocks)
{
    BYTES out = {mode};
    for (const BYTES& block : blocks) {
        PutU32(out, uint32_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// pff_fuzz's seeds: whole files (mode 0) and blocks of one codec (mode 1
// "VIDEO_DDS", mode 4 "SOUND_VORBIS"), the inputs that froze the player,
// ended it early or took memory without bound among them. Each file's
// header reads.
std::vector<BYTES> PffSeeds(const std::string& scratch)
{
    const BYTES wave = Wave(2, 16, 22050, 900);
    const BYTES wavHeader(wave.begin(), wave.begin() + 44);
    std::vector<BYTES> files = {
        PffFile({"VIDEO_DDS"}, {{0.0, {{"VIDEO", DdsStreamHeader(0x80000008u, 8, 64)}}}, {0.04, {}}}),
        PffFile({"VIDEO_DDS"}, {{0.0, {{"VIDEO", DdsStreamHeader(8, 0xFFFFFFFFu, 64)}}}, {0.04, {}}}),
        PffFile({}, {{0.0, {}}, {0.04, {}}, {HUGE_VAL, {}}}),
        PffFile({"SOUND_WAV", "EN"}, {{0.0, {{"SOUND", WavBlock(wavHeader, 3528)}}},
                                      {0.04, {{"SOUND", BYTES{0, 0x03, 0, 0, 0, 1, 2, 3}}}},
                                      {0.08, {}}}),
        PffFile({"SOUND_WAV", "EN", "TEXT", "FR"}, {{0.0, {{"SOUND", WavBlock(wavHeader, 132300)}}},
                                                   {1.5, {{"SOUND", BYTES{0, 0x10, 0, 0, 0}}}},
                                                   {3.0, {}}}),
    };
    for (const BYTES& file : files) {
        PFF_MEMORY_SOURCE source(file.data(), file.size());
        PFF_READER reader(source, nullptr);
        if (!reader.ReadHeader(uint16_t('E' * 256 + 'N')))
            Fail("a PFF seed's header does not read");
    }
    std::vector<BYTES> seeds;
    for (const BYTES& file : files)
        seeds.push_back(Bytes({{0}, file}));
    seeds.push_back(FuzzBlocks(1, {DdsStreamHeader(0xFFFFFFF8u, 8, 64)}));
    // Ten seconds of sound in one block: more than its frames can play.
    seeds.push_back(FuzzBlocks(4, {Vorbis(scratch, 2, 44100, 0.0f, 441000)}));
    return seeds;
}

// wavelet_fuzz's seeds: a flags byte (bit 0 Huffman coding), then a
// frame: pictures of 16 x 16 and of 8 x 0 (a width and no rows), each
// with and without Huffman coding.
std::vector<BYTES> WaveletSeeds()
{
    std::vector<BYTES> seeds;
    BYTES pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + i / 64);
    for (const bool huffman : {true, false})
        for (const auto& size : {std::pair<uint16_t, uint16_t>{16, 16}, {8, 0}}) {
            IO_MEM frame;
            if (!WAVELET_CODEC().Encode(&frame, pixels.data(), huffman, size.first, size.second)) {
                Fail("a wavelet seed cannot be encoded");
                continue;
            }
            seeds.push_back(Bytes({{uint8_t(huffman ? 1 : 0)}, BYTES(frame.GetData(), frame.GetData() + frame.GetSize())}));
        }
    return seeds;
}

// tga_fuzz's seeds: true-colour pictures of 24 and 32 bits, one of no
// rows, and a run-length picture whose packets cross the row ends.
std::vector<BYTES> TgaSeeds()
{
    BYTES runs = {0, 0, 10, 0, 0, 0, 0, 0};
    PutU16(runs, 0);
    PutU16(runs, 0);
    PutU16(runs, 3);
    PutU16(runs, 2);
    runs.insert(runs.end(), {24, 0x20});
    // A run of 4 pixels, then 2 literal pixels.
    runs.insert(runs.end(), {0x83, 10, 20, 30, 0x01, 40, 50, 60, 70, 80, 90});
    return {Tga(4, 4, 24), Tga(4, 4, 32), Tga(8, 0, 24), runs, TgaHeaderOnly(99, 32, 16384, 16384),
            TgaHeaderOnly(174, 32, 16384, 16384)};
}

// Node-tree save streams of the node-tree target's scene (a door with two
// materials and a hinge under it, a lamp, a crate linked nowhere): as
// built, and with `change` applied to its nodes. Each must load into a
// fresh scene of the same nodes.
template <class CHANGE>
BYTES NodeTree(const CHANGE& change)
{
    auto named = [](uint32_t id, const char* name) {
        qzcNode* node = static_cast<qzcNode*>(qzCreate(id));
        node->SetName(name);
        return node;
    };
    auto scene = [&named](qztPtrArray<qzcNode>& list) {
        qztPtr<qzcNode> root(named(qzCLASS_Scene, "scene"));
        qzcObject* door = static_cast<qzcObject*>(named(qzCLASS_Object, "door"));
        door->Link(root.get());
        named(qzCLASS_Node, "hinge")->Link(door);
        named(qzCLASS_LightOmni, "lamp")->Link(root.get());
        for (const auto& [id, name] : {std::pair{qzCLASS_MaterialADST3, "paint"}, {qzCLASS_MaterialADST1, "handle"}}) {
            qzcMaterial* material = static_cast<qzcMaterial*>(qzCreate(id));
            material->SetName(name);
            door->GetMaterials().add(material);
        }
        for (const char* name : {"door", "hinge", "lamp"})
            list.add(root->Find(name));
        list.add(named(qzCLASS_Object, "crate"));
        return root;
    };
    qztPtrArray<qzcNode> list;
    qztPtr<qzcNode> root = scene(list);
    change(list);
    root->Update(0);
    IO_MEM io;
    if (!SaveNodeTree(io, list, root.get()))
        Fail("a node tree does not save");
    const BYTES bytes(io.GetData(), io.GetData() + io.GetSize());
    qztPtrArray<qzcNode> freshList;
    qztPtr<qzcNode> fresh = scene(freshList);
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    if (!LoadNodeTree(in, freshList, fresh.get()))
        Fail("a node tree does not load back");
    for (int32_t i = 0; i < list.size(); ++i) {
        list[i]->Unlink();
        freshList[i]->Unlink();
    }
    return bytes;
}

std::vector<BYTES> NodeTrees()
{
    return {NodeTree([](qztPtrArray<qzcNode>&) {}),
            NodeTree([](qztPtrArray<qzcNode>& nodes) {
                // The hinge moves under the crate, which hangs under the lamp.
                nodes[1]->Unlink();
                nodes[1]->Link(nodes[3]);
                nodes[3]->Link(nodes[2]);
                nodes[0]->SetXformTM(qzsMatrix3x4(qzsPoint3f(0, 0, 1), qzsPoint3f(0, 1, 0), qzsPoint3f(-1, 0, 0),
                                                  qzsPoint3f(4, 0, 2)));
            })};
}

// The save records of new objects of those classes, the numbers of the
// first `numbers` fields set to 0.5, 1.5, ...: each behind the byte that
// picks its class read on its own (i) and inside an object-graph reference
// (count + i), as the saved-object targets take them. A record must load
// into a new object of its class and save to the same bytes.
std::vector<BYTES> SavedRecords(const std::vector<const char*>& classes, uint16_t numbers)
{
    std::vector<BYTES> seeds;
    for (size_t i = 0; i < classes.size(); ++i) {
        const CLASS_REGISTRATION* registration = FindClassRegistration(classes[i]);
        if (!registration || !registration->create) {
            Fail(std::string("no class ") + classes[i]);
            continue;
        }
        FIRST_REFERENCE_DATA held;
        held.value.SetObject(registration->create());
        NATIVE_OBJECT* object = held.value.GetObject();
        for (uint16_t field = 0; field < numbers; ++field) {
            SCRIPT_VALUE number;
            number.SetFloat(0.5f + field);
            object->SetField(field, &number, MainVMThread);
        }
        IO_MEM record;
        FIRST_REFERENCE_LIST saved;
        if (!object->Save(record, &saved)) {
            Fail(std::string("a ") + classes[i] + " does not save");
            continue;
        }
        const BYTES bytes(record.GetData(), record.GetData() + record.GetSize());
        FIRST_REFERENCE_DATA again;
        again.value.SetObject(registration->create());
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        NATIVE_OBJECT* loaded = again.value.GetObject()->Load(in, MainVMThread);
        IO_MEM resaved;
        FIRST_REFERENCE_LIST savedAgain;
        if (!loaded || in.Tell() != bytes.size() || !loaded->Save(resaved, &savedAgain) ||
            BYTES(resaved.GetData(), resaved.GetData() + resaved.GetSize()) != bytes)
            Fail(std::string("a ") + classes[i] + " record does not load back");
        seeds.push_back(Bytes({{uint8_t(i)}, bytes}));
        seeds.push_back(Bytes({{uint8_t(classes.size() + i)}, bytes}));
    }
    return seeds;
}

// ---------------------------------------------------------------- blocks

// A block coded by the Huffman coder (its table, then the data), behind
// the byte that gives the target's output room (x 64 bytes); it must
// decode back through a coder that only read the table.
BYTES Huffman(const BYTES& block)
{
    HUFFMAN_CODER coder;
    IO_MEM coded;
    if (!coder.Build(block.data(), uint32_t(block.size())) || !coder.WriteTable(coded) ||
        !coder.Encode(block.data(), coded, uint32_t(block.size()))) {
        Fail("a block does not code");
        return {};
    }
    HUFFMAN_CODER decoder;
    IO_MEM_EXTERNAL in(coded.GetData(), coded.GetSize(), false);
    BYTES back(block.size());
    uint32_t length = uint32_t(back.size());
    if (!decoder.ReadTable(in) || !decoder.Decode(in, back.data(), length) || length != block.size() ||
        back != block)
        Fail("a coded block does not decode");
    return Bytes({{uint8_t((block.size() + 63) / 64)}, BYTES(coded.GetData(), coded.GetData() + coded.GetSize())});
}

std::vector<BYTES> HuffmanBlocks()
{
    BYTES ramp;
    for (int i = 0; i < 300; ++i)
        ramp.push_back(uint8_t(i * i / 7));
    return {Huffman(Text("the quick brown fox jumps over the lazy dog; the dog sleeps on\n")), Huffman(ramp),
            Huffman(BYTES(40, 'a'))};
}

// A raw deflate stream written by the engine's compressing stream (a sync
// flush after each write, as compressed chunk files hold it); it must
// inflate back to the writes through a reading stream.
BYTES Deflated(const std::vector<std::string>& writes)
{
    qztPtr<MemoryOut> out;
    qztPtr<qzcFileZip> zip;
    if (!out.New() || !zip.New() || zip->Open(out.get(), qzOPEN_WRITE) != qzOK) {
        Fail("no compressing stream");
        return {};
    }
    std::string whole;
    for (const std::string& write : writes) {
        zip->Write(write.data(), int32_t(write.size()));
        whole += write;
    }
    if (zip->Finish() != qzOK)
        Fail("the compressing stream failed");
    const BYTES bytes(out->bytes.begin(), out->bytes.end());
    qztPtr<qzcFileMem> in;
    qztPtr<qzcFileZip> reader;
    std::string back(whole.size(), '\0');
    if (!in.New() || in->Open(bytes.data(), uint32_t(bytes.size())) != qzOK || !reader.New() ||
        reader->Open(in.get(), qzOPEN_READ) != qzOK || reader->Read(back.data(), int32_t(back.size())) != qzOK ||
        back != whole)
        Fail("a deflate seed does not inflate back");
    return bytes;
}

std::vector<BYTES> DeflateStreams()
{
    std::string numbers;
    for (int i = 0; i < 2000; ++i)
        numbers += std::to_string(i * 37 % 1000) + ",";
    return {Deflated({"a short text, flushed once\n"}), Deflated({"three ", "writes, ", "three flushes\n"}),
            Deflated({numbers, std::string(5000, '\0')})};
}

// A glyph request as the glyph target reads it: the family's length and
// bytes, 16 bits of size (1 + n % 96), weight ((n >> 7) % 9) and italic,
// underline and strike-out bits (11, 12, 13), then per character its code
// (3 bytes), x and y (signed, halved) and alignment. The face must open and
// give the first character a pen step.
BYTES Glyphs(const char* family, int size, int weight, uint32_t flags, const std::u32string& text)
{
    const uint32_t style = uint32_t(size - 1) | uint32_t(weight / 100 - 1) << 7 | flags << 11;
    BYTES out = {uint8_t(std::strlen(family))};
    out.insert(out.end(), family, family + std::strlen(family));
    PutU16(out, style);
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(uint8_t(text[i]));
        out.push_back(uint8_t(text[i] >> 8));
        out.push_back(uint8_t(text[i] >> 16));
        out.push_back(uint8_t(int8_t(4 * i - 8)));  // x = 8i - 16: some cells start left of the surface
        out.push_back(uint8_t(int8_t(10)));
        out.push_back(uint8_t(i % 3));
    }
    platform::GlyphFaceRequest request{family, size, weight, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    platform::GlyphFace* face = platform::OpenGlyphFace(request);
    int advance = 0, height = 0;
    if (face && !text.empty())
        platform::GlyphExtent(face, text[0], &advance, &height);
    if (!face || advance <= 0 || height <= 0)
        Fail(std::string("no face for the glyph seed of ") + family);
    if (face)
        platform::CloseGlyphFace(face);
    return out;
}

std::vector<BYTES> GlyphRequests()
{
    return {Glyphs("DejaVu Sans", 16, 400, 0, U"Ag,\u00e9"), Glyphs("Liberation Serif", 40, 700, 1, U"W\u00df"),
            Glyphs("Liberation Mono", 9, 400, 6, U"0|x_"), Glyphs("Sans", 24, 300, 0, U"\u20ac\u03a9?")};
}

// ---------------------------------------------------------------- script saves

// Values made by a program of the language: `make` answers a number, a
// text, a list, or a list of mixed and nested values. Each is held by a
// collector root.
class MADE_VALUES {
public:
    MADE_VALUES()
    {
        static const char kSource[] =
            "to make n [\n"
            "  if n = 0 [ return 42 ]\n"
            "  if n = 1 [ return \"une cle\" ]\n"
            "  if n = 2 [ return [1 2.5 \"trois\"] ]\n"
            "  return [[1 2] [] 3.25 \"x\" [[\"y\"]]]\n"
            "]\n";
        if (!m_program.Load(reinterpret_cast<const uint8_t*>(kSource), uint32_t(std::strlen(kSource))) ||
            !m_program.Prepare())
            Fail("the value program does not compile");
    }
    // Value n (0 .. 3) into the root.
    bool Make(int32_t n, FIRST_REFERENCE_DATA& held)
    {
        FUNCTION* make = m_program.FindFunction("make");
        SCRIPT_VALUE function;
        SCRIPT_VALUE argument;
        argument.SetInteger(n);
        if (!make || !function.SetFunction(nullptr, make) || !MainVMThread->Push(argument) ||
            !m_program.CallFunctionResult(MainVMThread, function, &held.value, true)) {
            Fail("the value program does not run");
            return false;
        }
        MainVMThread->Pop(uint32_t(MainVMThread->sp));
        return true;
    }

private:
    COMPILER m_program;
};

BYTES Saved(IO_MEM& io) { return BYTES(io.GetData(), io.GetData() + io.GetSize()); }

uint32_t ReadTag(const BYTES& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The text decoders' inputs behind their selector byte (0 UTF-8, 1 8-bit,
// 2 16-bit units), then the saved-data form of "_SaveData" behind 3: the
// made values, each followed by the event objects (none, then one keyed by
// a text). Saved data must read back to the same bytes.
std::vector<BYTES> CoreNativesFiles(MADE_VALUES& made)
{
    std::vector<BYTES> seeds = {Bytes({{0}, Text("ligne 1\nd\xc3\xa9j\xc3\xa0 \xe2\x82\xac\r\n")}),
                                Bytes({{1}, Text("caf\xe9 cr\xe8me\n")}),
                                Bytes({{2}, {'h', 0, 0xE9, 0, 0xAC, 0x20, '\n', 0}})};
    // One character per byte that does not continue a sequence, carriage
    // returns dropped.
    const size_t characters = size_t(std::count_if(seeds[0].begin() + 1, seeds[0].end(),
                                                   [](uint8_t b) { return (b & 0xC0) != 0x80 && b != '\r'; }));
    STRING decoded;
    DecodeUtf8Text(seeds[0].data() + 1, seeds[0].size() - 1, decoded);
    if (decoded.GetLength() != characters)
        Fail("the UTF-8 seed does not decode to its characters");
    for (int32_t n = 0; n < 4; ++n) {
        FIRST_REFERENCE_DATA held;
        if (!made.Make(n, held))
            continue;
        if (n == 3) {
            SCRIPT_VALUE key;
            STRING name("door opened");
            key.SetStringCopy(&name);
            FindOrCreateEventObject(key, MainVMThread);
        }
        IO_MEM io;
        if (!WriteSavedData(io, held.value))
            Fail("saved data does not write");
        const BYTES bytes = Saved(io);
        ReleaseEvents();
        FIRST_REFERENCE_DATA back;
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        IO_MEM again;
        if (!ReadSavedData(&in, MainVMThread, back.value) || !WriteSavedData(again, back.value) ||
            Saved(again) != bytes)
            Fail("saved data does not read back");
        ReleaseEvents();
        seeds.push_back(Bytes({{3}, bytes}));
    }
    return seeds;
}

// Saved values (selector 0), vectors (1) and dictionaries (2), objects
// linked by their registration name as the target links them; each must
// load and save to the same bytes.
std::vector<BYTES> ScriptValues(MADE_VALUES& made)
{
    SCRIPT_VALUE::SetLinks(&ObjectLinksByRegistration());
    std::vector<BYTES> seeds;
    auto check = [](uint8_t kind, const BYTES& bytes) {
        FIRST_REFERENCE_DATA back;
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        bool loaded;
        if (kind == 0) {
            loaded = back.value.Load(in, MainVMThread);
        } else {
            back.value.SetObject(kind == 1 ? CreateVector() : CreateHashMap());
            loaded = back.value.GetObject()->Load(in, MainVMThread) != nullptr;
        }
        IO_MEM again;
        if (!loaded || !(kind == 0 ? back.value.Save(again, nullptr) : back.value.GetObject()->Save(again, nullptr)) ||
            Saved(again) != bytes)
            Fail("a saved value does not load back");
    };
    for (int32_t n = 0; n < 4; ++n) {
        FIRST_REFERENCE_DATA held;
        IO_MEM io;
        if (made.Make(n, held) && held.value.Save(io, nullptr)) {
            check(0, Saved(io));
            seeds.push_back(Bytes({{0}, Saved(io)}));
        }
    }
    FIRST_REFERENCE_DATA vector;
    vector.value.SetObject(CreateVector());
    FIRST_REFERENCE_DATA map;
    map.value.SetObject(CreateHashMap());
    auto* items = static_cast<VECTOR*>(vector.value.GetObject());
    auto* entries = static_cast<HASHMAP*>(map.value.GetObject());
    for (int32_t n = 0; n < 4; ++n) {
        FIRST_REFERENCE_DATA value;
        SCRIPT_VALUE key;
        key.SetInteger(n * 10);
        if (made.Make(n, value) && (!items->Add(value.value, MainVMThread) ||
                                    !entries->AddEntry(key, value.value, MainVMThread)))
            Fail("a vector or dictionary does not take a value");
    }
    SCRIPT_VALUE nested;
    nested.SetObject(CreateVector());  // an object inside: saved by its registration name
    items->Add(nested, MainVMThread);
    for (uint8_t kind : {1, 2}) {
        IO_MEM io;
        if (!(kind == 1 ? vector : map).value.GetObject()->Save(io, nullptr))
            Fail("a vector or dictionary does not save");
        check(kind, Saved(io));
        seeds.push_back(Bytes({{kind}, Saved(io)}));
    }
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    return seeds;
}

// The event objects of a save: keyed by an integer, a text, a list and
// (linked by registration name, as the target links objects) a vector.
// They must load back to as many objects and save to the same bytes.
std::vector<BYTES> EventObjects(MADE_VALUES& made)
{
    SCRIPT_VALUE::SetLinks(&ObjectLinksByRegistration());
    std::vector<BYTES> seeds;
    for (int32_t last = 0; last < 4; last += 3) {
        for (int32_t n = 0; n <= last; ++n) {
            FIRST_REFERENCE_DATA key;
            if (made.Make(n, key))
                FindOrCreateEventObject(key.value, MainVMThread);
        }
        if (last == 3) {
            FIRST_REFERENCE_DATA key;
            key.value.SetObject(CreateVector());
            FindOrCreateEventObject(key.value, MainVMThread);
        }
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        if (!SaveEventObjects(io, &saved))
            Fail("event objects do not save");
        const size_t count = GetEventObjectList().size();
        ReleaseEvents();
        IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
        IO_MEM again;
        FIRST_REFERENCE_LIST savedAgain;
        if (!LoadEventObjects(in, MainVMThread) || GetEventObjectList().size() != count ||
            !SaveEventObjects(again, &savedAgain) || Saved(again) != Saved(io))
            Fail("event objects do not load back");
        ReleaseEvents();
        seeds.push_back(Saved(io));
    }
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    return seeds;
}

// The compiled form of the object-graph target's one script, and an owner
// of it under the target's class name.
BYTES g_heroForm;

class SEED_OWNER : public SCRIPTABLE {
public:
    SCRIPT* LoadScript(const STRING&) override
    {
        return CreateScriptFromData(g_heroForm.data(), uint32_t(g_heroForm.size()), nullptr);
    }
    const char* GetClassName() const override { return "FuzzOwner"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
};

CLASS_REGISTRATION g_seedOwnerRegistration = {nullptr, "FUZZ_OWNER",
                                              [] { return static_cast<NATIVE_OBJECT*>(new SEED_OWNER()); }};
CLASS_REGISTRATION* SEED_OWNER::GetClassRegistration() const { return &g_seedOwnerRegistration; }

// A process of that script after its top level ran, saved in full (its
// name, its owner's record, its globals); the target's loader must make a
// process of it whose owner is of that class.
BYTES HeroProcess()
{
    g_heroForm = Compiled(kFuzzHeroSource);
    RegisterClass(&g_seedOwnerRegistration);
    SetScriptSourceLoader([](const STRING& name, PROCESS_ID* process) -> SCRIPT* {
        return name.EqualsText("Hero") ? CreateScriptFromData(g_heroForm.data(), uint32_t(g_heroForm.size()), process)
                                       : nullptr;
    });
    BYTES bytes;
    {
        auto* owner = new SEED_OWNER();
        owner->m_name = STRING("Hero");
        SCRIPT* program = owner->AttachScript();
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        if (!program || !program->Prepare() || !program->Run(MainVMThread) ||
            !SaveProcessID(owner->GetProcess(), &io, &saved))
            Fail("the hero process does not save");
        bytes = Saved(io);
        owner->DeleteLater();
        FlushDeletedObjects();
    }
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
    NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
    if (!owner || std::strcmp(owner->GetClassName(), "FuzzOwner") != 0 || in.Tell() != bytes.size())
        Fail("the hero process does not load back");
    if (auto* scripted = dynamic_cast<SCRIPTABLE*>(owner))
        scripted->DeleteLater();
    FlushDeletedObjects();
    ClearRemapTables();
    SetScriptSourceLoader(nullptr);
    return Bytes({{2}, bytes});
}

// Object-graph saves: values (selector 0) and object references (1), a
// vector holding a point and itself, as the program links save them, and
// a process reference (2); each must load whole, the first two also save
// again.
std::vector<BYTES> ObjectGraphs(MADE_VALUES& made)
{
    std::vector<BYTES> seeds;
    auto check = [](uint8_t kind, const BYTES& bytes) {
        FIRST_REFERENCE_DATA back;
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        bool loaded = kind == 0 ? back.value.Load(in, MainVMThread)
                                : back.value.SetObject(LoadObject(&in, MainVMThread));
        IO_MEM again;
        FIRST_REFERENCE_LIST saved;
        // Objects get new ids when they load, so only the size must match.
        if (!loaded || in.Tell() != bytes.size() ||
            !(kind == 0 ? back.value.Save(again, &saved) : SaveObject(back.value.GetObject(), &again, &saved)) ||
            again.GetSize() != bytes.size())
            Fail("an object graph does not load back");
        ClearRemapTables();
    };
    for (int32_t n : {0, 3}) {
        FIRST_REFERENCE_DATA held;
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        if (made.Make(n, held) && held.value.Save(io, &saved)) {
            check(0, Saved(io));
            seeds.push_back(Bytes({{0}, Saved(io)}));
        }
    }
    FIRST_REFERENCE_DATA vector;
    vector.value.SetObject(CreateVector());
    auto* items = static_cast<VECTOR*>(vector.value.GetObject());
    SCRIPT_VALUE point;
    point.SetObject(FindClassRegistration("POINT_3")->create());
    items->Add(point, MainVMThread);
    items->Add(vector.value, MainVMThread);  // a reference back to the vector
    items->Add(point, MainVMThread);         // and a second one to the point
    for (uint8_t kind : {0, 1}) {
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        if (!(kind == 0 ? vector.value.Save(io, &saved) : SaveObject(items, &io, &saved)))
            Fail("an object graph does not save");
        check(kind, Saved(io));
        seeds.push_back(Bytes({{kind}, Saved(io)}));
    }
    seeds.push_back(HeroProcess());
    return seeds;
}

// The record of a scripted object without its process reference (the
// reader takes the tagged parts in any order, and a reference to a process
// no save holds would stop it): its name, time ratio, and then a timer with
// a parameter and an on-frame entry. A fresh object must read it whole.
class SEED_SCRIPTABLE : public SCRIPTABLE {
public:
    SCRIPT* LoadScript(const STRING&) override { return nullptr; }
    const char* GetClassName() const override { return "SeedScriptable"; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
};

std::vector<BYTES> ScriptableRecords()
{
    std::vector<BYTES> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        BYTES bytes;
        {
            SEED_SCRIPTABLE object;
            object.m_name = STRING("Hero");
            object.m_timeRatio = 0.5f;
            if (variant == 1) {
                auto* timer = new SCRIPT_TIMER();
                timer->active = 1;
                timer->id = 3;
                timer->fireCount = 2;
                timer->remaining = 0.25f;
                timer->period = 1.5f;
                timer->parameter.SetInteger(9);
                object.m_timers.push_back(timer);
                SCRIPT_VALUE none;
                object.AddOnFrameFunction(none);
            }
            // Without a process the writer puts down the reference's tag
            // alone and answers false; the rest follows whole.
            IO_MEM io;
            FIRST_REFERENCE_LIST saved;
            object.Save(io, &saved);
            bytes = Saved(io);
            if (bytes.size() < 8 || ReadTag(bytes, 0) != kTagProcessRef || ReadTag(bytes, 4) != kTagScriptableData)
                Fail("a scripted object's record does not start with its tags");
            else
                bytes.erase(bytes.begin(), bytes.begin() + 4);
        }
        {
            SEED_SCRIPTABLE again;
            IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
            if (!again.Load(in, MainVMThread) || in.Tell() != bytes.size() || again.m_timeRatio != 0.5f ||
                again.m_timers.size() != size_t(variant) || again.m_onFrameEntries.size() != size_t(variant))
                Fail("a scripted object does not load back");
        }
        FlushDeletedObjects();
        seeds.push_back(bytes);
    }
    return seeds;
}

// Pads: without a controller and with the keyboard's, each as a pad's own
// record (even selector) and as an object-graph reference (odd). A record
// must load into a new pad.
std::vector<BYTES> PadSaves()
{
    std::vector<BYTES> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        FIRST_REFERENCE_DATA held;
        PAD* pad = PAD::Create();
        held.value.SetObject(pad);
        if (variant == 1)
            pad->SetController(new KEY_CONTROL(), true);
        IO_MEM record;
        IO_MEM graph;
        FIRST_REFERENCE_LIST saved;
        FIRST_REFERENCE_LIST savedGraph;
        if (!pad->Save(record, &saved) || !SaveObject(pad, &graph, &savedGraph))
            Fail("a pad does not save");
        FIRST_REFERENCE_DATA back;
        back.value.SetObject(PAD::Create());
        IO_MEM_EXTERNAL in(record.GetData(), record.GetSize(), false);
        if (!static_cast<PAD*>(back.value.GetObject())->Load(in, MainVMThread) || in.Tell() != record.GetSize())
            Fail("a pad record does not load back");
        seeds.push_back(Bytes({{0}, Saved(record)}));
        seeds.push_back(Bytes({{1}, Saved(graph)}));
    }
    // The pads go before the input manager whose pads they may have taken.
    GetMemoryManager()->Collect();
    CONTROL_MANAGER::Get().Release();
    return seeds;
}

// Interface and panel records (selector 0 and 1 of the gui save target)
// naming things only looked up: a panel texture name with "..", a bitmap
// a script drew under a name that is no file name.
std::vector<BYTES> GuiSaves()
{
    std::vector<BYTES> seeds;
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(PANEL::Create());
    IO_MEM panelRecord;
    FIRST_REFERENCE_LIST saved;
    static_cast<PANEL*>(held.value.GetObject())->Save(panelRecord, &saved);
    BYTES panel = Saved(panelRecord);
    const BYTES noTexture = {'X', 'E', 'T', 'N'};
    auto at = std::search(panel.begin(), panel.end(), noTexture.begin(), noTexture.end());
    if (at == panel.end()) {
        Fail("a panel record holds no 'NTEX'");
        return seeds;
    }
    // Texture names that leave the folder or hold a line end.
    for (const char* name : {"../cd.tga", "c\nd.tga"})
        for (const char* render : {"NERN", "NERY"}) {
            BYTES named(panel.begin(), at);
            const BYTES texture = Bytes({{'X', 'E', 'T', 'Y'}, Text(name), {0}, Text(render)});
            named.insert(named.end(), texture.begin(), texture.end());
            named.insert(named.end(), at + 4, panel.end());
            seeds.push_back(Bytes({{1}, named}));
        }
    auto* gui = new G_U_I(nullptr);
    IO_MEM guiRecord;
    FIRST_REFERENCE_LIST guiSaved;
    gui->Save(guiRecord, &guiSaved);
    BYTES record = Saved(guiRecord);
    gui->DeleteLater();
    FlushDeletedObjects();
    // The bitmap, font and panel counts (0) and 'END_' close the record.
    if (record.size() < 16 || ReadTag(record, record.size() - 4) != ReadTag(Bytes({{'_', 'D', 'N', 'E'}}), 0)) {
        Fail("an interface record does not end with its counts");
        return seeds;
    }
    record.erase(record.end() - 16, record.end() - 12);
    // A bitmap a script drew, and one whose name holds a line end.
    for (const char* name : {"hud:red", "hud\nred.tga"}) {
        BYTES listed = record;
        const BYTES bitmap = Bytes({{1, 0, 0, 0}, Text(name), {0}});
        listed.insert(listed.end() - 12, bitmap.begin(), bitmap.end());
        seeds.push_back(Bytes({{0}, listed}));
    }
    return seeds;
}

// Node modifiers: empty, and with two user matrices (saved as object
// references); each must load whole into a new modifier and save again.
std::vector<BYTES> NodeModifierRecords()
{
    std::vector<BYTES> seeds;
    for (int matrices = 0; matrices <= 2; matrices += 2) {
        FIRST_REFERENCE_DATA held;
        held.value.SetObject(NODE_MODIFIER::Create());
        auto* modifier = static_cast<NODE_MODIFIER*>(held.value.GetObject());
        for (int i = 0; i < matrices; ++i) {
            auto* matrix = static_cast<MATRIX_3X4*>(FindClassRegistration("MATRIX_3X4")->create());
            SCRIPT_VALUE number;
            for (uint16_t field = 0; field < 12; ++field) {
                number.SetFloat(float(field % 4 == i) + 0.25f * float(field));
                matrix->SetField(field, &number, MainVMThread);
            }
            modifier->AddUserMatrix(matrix);
        }
        IO_MEM io;
        FIRST_REFERENCE_LIST saved;
        if (!modifier->Save(io, &saved))
            Fail("a node modifier does not save");
        ClearRemapTables();
        FIRST_REFERENCE_DATA back;
        back.value.SetObject(NODE_MODIFIER::Create());
        IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
        IO_MEM again;
        FIRST_REFERENCE_LIST savedAgain;
        NATIVE_OBJECT* loaded = back.value.GetObject()->Load(in, MainVMThread);
        // The matrices get new ids when they load, so only the size must match.
        if (!loaded || in.Tell() != io.GetSize() || !loaded->Save(again, &savedAgain) ||
            again.GetSize() != io.GetSize())
            Fail("a node modifier does not load back");
        ClearRemapTables();
        seeds.push_back(Saved(io));
    }
    return seeds;
}

// Level items: a placement point, a path over two points, a timeline
// along that path looking at a path of one point, and a zone of three points
// with a door, each as its own record (selector i) and inside an
// object-graph reference (4 + i), as the target takes them. A record must
// load into a new item of its class.
std::vector<BYTES> LevelItems()
{
    const char* const classes[] = {"PLACEMENT_POINT", "PATH", "TIMELINE", "ZONE"};
    FIRST_REFERENCE_DATA items[4];
    FIRST_REFERENCE_DATA points[2];
    for (int i = 0; i < 2; ++i) {
        points[i].value.SetObject(PLACEMENT_POINT::Create(qzsPoint3f(float(i), 2.0f, -1.0f)));
        static_cast<PLACEMENT_POINT*>(points[i].value.GetObject())->SetAngle(30.0f * float(i + 1));
    }
    items[0].value.SetObject(points[0].value.GetObject());
    static_cast<PLACEMENT_POINT*>(points[0].value.GetObject())->spawn = 1;
    items[1].value.SetObject(PATH::Create());
    auto* path = static_cast<PATH*>(items[1].value.GetObject());
    for (FIRST_REFERENCE_DATA& point : points)
        path->points.add(static_cast<PLACEMENT_POINT*>(point.value.GetObject()));
    items[2].value.SetObject(TIMELINE::Create());
    auto* timeline = static_cast<TIMELINE*>(items[2].value.GetObject());
    FIRST_REFERENCE_DATA target;
    target.value.SetObject(PATH::Create());
    auto* look = static_cast<PATH*>(target.value.GetObject());
    look->points.add(static_cast<PLACEMENT_POINT*>(points[1].value.GetObject()));
    timeline->cameraPath = path;
    timeline->targetPath = look;
    timeline->fovRange[0] = 0.5f;
    timeline->fovRange[1] = 1.2f;
    items[3].value.SetObject(ZONE::Create());
    auto* zone = static_cast<ZONE*>(items[3].value.GetObject());
    for (const qzsPoint3f& p : {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(100.0f, 0.0f, 0.0f),
                                qzsPoint3f(100.0f, 100.0f, 0.0f)})
        zone->AddPoint(p);
    zone->SetDepth(30.0f);
    DOOR door;
    door.faceIndex = 2;
    zone->doors.add(&door);
    std::vector<BYTES> seeds(8);
    for (uint8_t i = 0; i < 4; ++i) {
        NATIVE_OBJECT* item = items[i].value.GetObject();
        IO_MEM record;
        FIRST_REFERENCE_LIST saved;
        if (!item->Save(record, &saved))
            Fail(std::string("a ") + classes[i] + " does not save");
        ClearRemapTables();
        FIRST_REFERENCE_DATA back;
        back.value.SetObject(FindClassRegistration(classes[i])->create());
        IO_MEM_EXTERNAL in(record.GetData(), record.GetSize(), false);
        if (!back.value.GetObject()->Load(in, MainVMThread) || in.Tell() != record.GetSize())
            Fail(std::string("a ") + classes[i] + " record does not load back");
        ClearRemapTables();
        seeds[i] = Bytes({{i}, Saved(record)});
        seeds[4 + i] = Bytes({{uint8_t(4 + i)}, Saved(record)});
    }
    // A timeline without its target path, and one without either path.
    for (PATH* camera : {path, static_cast<PATH*>(nullptr)}) {
        timeline->cameraPath = camera;
        timeline->targetPath = nullptr;
        IO_MEM record;
        FIRST_REFERENCE_LIST saved;
        if (!timeline->Save(record, &saved))
            Fail("a TIMELINE without paths does not save");
        ClearRemapTables();
        seeds.push_back(Bytes({{2}, Saved(record)}));
        seeds.push_back(Bytes({{6}, Saved(record)}));
    }
    zone->doors.clear();
    path->points.clear();
    look->points.clear();
    timeline->cameraPath = nullptr;
    timeline->targetPath = nullptr;
    return seeds;
}

// The path finder: two overlapping zones with their doors and faces, its
// parameters, as its own record (selector 0) and inside an object-graph
// reference (1).
std::vector<BYTES> PathFinding()
{
    FIRST_REFERENCE_DATA finder, zones[2];
    finder.value.SetObject(PATH_FINDING::Create());
    const float boxes[2][6] = {{0, 100, 0, 100, 0, 100}, {90, 200, -10, 110, -10, 110}};
    for (int i = 0; i < 2; ++i) {
        zones[i].value.SetObject(ZONE::Create());
        auto* zone = static_cast<ZONE*>(zones[i].value.GetObject());
        const float* b = boxes[i];
        for (const qzsPoint3f& p : {qzsPoint3f(b[0], b[2], b[4]), qzsPoint3f(b[1], b[2], b[4]),
                                    qzsPoint3f(b[1], b[3], b[4])})
            zone->AddPoint(p);
        zone->SetDepth(b[5] - b[4]);
        static_cast<PATH_FINDING*>(finder.value.GetObject())->AddZone(zone);
    }
    auto* pathFinder = static_cast<PATH_FINDING*>(finder.value.GetObject());
    pathFinder->projection = 0;
    pathFinder->PrecalcZones();
    std::vector<BYTES> seeds;
    for (uint8_t selector : {0, 1}) {
        IO_MEM record;
        FIRST_REFERENCE_LIST saved;
        const bool good = selector ? SaveObject(pathFinder, &record, &saved) : pathFinder->Save(record, &saved);
        if (!good)
            Fail("a PATH_FINDING does not save");
        ClearRemapTables();
        seeds.push_back(Bytes({{selector}, Saved(record)}));
    }
    pathFinder->Clear();
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!platform::MakeDirectory(folder.c_str()) && !platform::IsDirectory(folder.c_str())) {
        Fail("cannot make " + folder);
        return 1;
    }
    StartScriptSystem();
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());

    std::vector<BYTES> texts;
    std::vector<BYTES> forms;
    for (const char* script : kScripts) {
        texts.push_back(Text(script));
        forms.push_back(Compiled(script));
    }
    for (const char* target : {"compiler_fuzz", "include_fuzz", "interpreter_fuzz"})
        WriteSeeds(folder, target, texts);
    // Damaged programs, each refused by the verifier for its own reason.
    std::vector<BYTES> programs = forms;
    programs.push_back(ValidCompiledProgram());
    for (const DAMAGED_PROGRAM& damaged : DamagedCompiledPrograms())
        programs.push_back(damaged.bytes);
    WriteSeeds(folder, "program_fuzz", programs);
    WriteSeeds(folder, "program_reload_fuzz", programs);

    // A name, then (after a zero byte) a wildcard pattern.
    WriteSeeds(folder, "path_fuzz",
               {Text("data/Level1.txt"), Bytes({Text("data"), {0}, Text("*.TXT")}),
                Bytes({Text("./Sub/../data/"), {0}, Text("le?el*")}), Text("a/b/c/d.e")});

    const std::string scratch = MakeFuzzFolder("fuzz-seeds");
    WriteSeeds(folder, "archive_fuzz", {Archive(scratch, {}), Archive(scratch, {7, 1, 200})});
    // A few hundred milliseconds each; the last is two streams chained.
    const BYTES mono = Vorbis(scratch, 1, 22050, 0.1f, 6615);
    WriteSeeds(folder, "vorbis_fuzz",
               {mono, Vorbis(scratch, 2, 44100, 0.4f, 8820), Vorbis(scratch, 1, 8000, -0.1f, 2400),
                Bytes({mono, Vorbis(scratch, 1, 11025, 0.0f, 1000)})});
    WriteSeeds(folder, "pff_fuzz", PffSeeds(scratch));
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    WriteSeeds(folder, "wavelet_fuzz", WaveletSeeds());
    WriteSeeds(folder, "tga_fuzz", TgaSeeds());

    // The first byte picks the name the bitmap is read as: 0 .tga, 1 .bmp.
    WriteSeeds(folder, "bitmap_fuzz",
               {Bytes({{1}, Bmp(3, 2, 24, 0)}), Bytes({{1}, Bmp(4, 3, 8, 5)}), Bytes({{0}, Tga(3, 2, 24)}),
                Bytes({{0}, Tga(2, 2, 32)}), Bytes({{0}, TgaHeaderOnly(99, 32, 16384, 16384)}),
                Bytes({{0}, TgaHeaderOnly(174, 32, 16384, 16384)}), Bytes({{0}, TgaHeaderOnly(0, 24, 4, 4)})});

    // Chunk files, read by the scene, mesh, animation and storage targets.
    {
        static SilentLog silent;
        qzInitSDK(&silent);
        RegisterTestClasses();
        const std::vector<BYTES> chunks = ChunkFiles();
        for (const char* target : {"scene_fuzz", "mesh_fuzz", "mesh_twin_fuzz", "shader_mesh_twin_fuzz", "bone_batches_fuzz", "anim_fuzz",
                                   "character_files_fuzz", "storage_fuzz", "cinematic_fuzz"})
            WriteSeeds(folder, target, chunks);
        WriteSeeds(folder, "node_tree_fuzz", NodeTrees());
        // Short clips, read by the engine's Theora reader and by the movie player.
        const std::vector<BYTES> clips = {Theora(32, 32, 6), Theora(48, 16, 3)};
        WriteSeeds(folder, "video_fuzz", clips);
        WriteSeeds(folder, "movie_fuzz", clips);
        WriteSeeds(folder, "file_zip_fuzz", DeflateStreams());
    }

    WriteSeeds(folder, "value_save_fuzz", SavedRecords({"POINT_2", "POINT_3", "QUATERNION", "PLANE", "MATRIX_3X4"}, 12));
    WriteSeeds(folder, "sound_save_fuzz", SavedRecords({"SOUND_NATIVE_OBJECT", "MIX", "MIX_3D", "FADER", "DELAY",
                                                        "TRI_PASS_FILTER", "QREDUCER", "REVERB"}, 0));

    WriteSeeds(folder, "game_settings_fuzz",
               {Text("script_memory_mb = 16\n"), Text("; the game's settings\r\n\r\nSCRIPT_MEMORY_MB=1024\r\n"),
                Text("# left out\nscript_memory_mb = lots\ncolour = red\nno equals sign\nscript_memory_mb = 1048576")});
    // The highest rate played: a mutation of its bytes passes it.
    WriteSeeds(folder, "wav_fuzz", {Wave(1, 16, 22050, 64), Wave(2, 8, 11025, 32), Wave(1, 16, kMaxWaveRate, 16)});
    WriteSeeds(folder, "huffman_fuzz", HuffmanBlocks());
    WriteSeeds(folder, "glyph_fuzz", GlyphRequests());
    {
        MADE_VALUES made;
        // With saved data cut short by 1 to 8 bytes (the kind byte kept).
        std::vector<BYTES> files = CoreNativesFiles(made);
        std::vector<BYTES> saves;
        for (const BYTES& file : files)
            if (!file.empty() && file[0] == 3)
                saves.push_back(file);
        for (BYTES& cut : format_seeds::CutShort(saves, 1, 8))
            files.push_back(std::move(cut));
        WriteSeeds(folder, "core_natives_fuzz", files);
        WriteSeeds(folder, "script_value_fuzz", ScriptValues(made));
        WriteSeeds(folder, "event_objects_fuzz", EventObjects(made));
        // And a process whose owner class is a value the collector owns.
        std::vector<BYTES> graphs = ObjectGraphs(made);
        const std::string ownerClass = "FUZZ_OWNER";
        for (const BYTES& graph : std::vector<BYTES>(graphs)) {
            const auto at = std::search(graph.begin(), graph.end(), ownerClass.begin(), ownerClass.end());
            if (!graph.empty() && graph[0] == 2 && at != graph.end()) {
                BYTES other(graph.begin(), at);
                const std::string value = "HASHMAP::ENTRY";
                other.insert(other.end(), value.begin(), value.end());
                other.insert(other.end(), at + long(ownerClass.size()), graph.end());
                graphs.push_back(other);
            }
        }
        WriteSeeds(folder, "object_graph_fuzz", graphs);
    }
    WriteSeeds(folder, "scriptable_fuzz", ScriptableRecords());
    WriteSeeds(folder, "pad_save_fuzz", PadSaves());
    WriteSeeds(folder, "gui_save_fuzz", GuiSaves());
    WriteSeeds(folder, "node_modifier_save_fuzz", NodeModifierRecords());
    WriteSeeds(folder, "level_items_fuzz", LevelItems());
    WriteSeeds(folder, "path_finding_fuzz", PathFinding());
    WriteSeeds(folder, "terrain_file_fuzz", format_seeds::TerrainFiles());
    WriteSeeds(folder, "picture_file_fuzz", format_seeds::PictureFiles());
    WriteSeeds(folder, "collision_grid_fuzz", format_seeds::CollisionGrids());
    WriteSeeds(folder, "pathway_fuzz", format_seeds::PathwayFiles());
    {
        const std::vector<BYTES> functions = format_seeds::ShaderFunctions();
        for (const BYTES& function : functions) {
            std::vector<DWORD> tokens(function.size() / 4);
            std::memcpy(tokens.data(), function.data(), tokens.size() * 4);
            gfx::ShaderSource source;
            UINT count = 0;
            if (!gfx::DecodeShaderFunction(tokens.data(), &source, &count) || count != tokens.size())
                Fail("a shader function seed does not read back");
        }
        WriteSeeds(folder, "shader_function_fuzz", functions);
    }
    const BYTES emitter = format_seeds::ParticleEmitterRecord();
    if (emitter.empty())
        Fail("the particle emitter's record does not save");
    WriteSeeds(folder, "particle_emitter_load_fuzz", {emitter});
    {
        // Saved levels, characters and scenes (the engine SDK started above).
        std::vector<std::string> failures;
        WriteSeeds(folder, "level_save_fuzz", save_game_seeds::Levels(failures));
        WriteSeeds(folder, "character_save_fuzz", save_game_seeds::Characters(failures));
        std::vector<BYTES> scenes = save_game_seeds::Scenes(failures);
        if (!scenes.empty()) {
            // The scene with a level and characters whose names, their
            // script names among them, leave the data folder or hold a
            // line end: units of 16 bits in either byte order.
            const BYTES named = scenes.back();
            for (const char* bad : {"../H", "H\nro"}) {
                BYTES renamed = named;
                for (bool bigEndian : {false, true}) {
                    BYTES from, to;
                    for (int i = 0; i < 4; ++i) {
                        const uint8_t a = uint8_t("Hero"[i]), b = uint8_t(bad[i]);
                        from.push_back(bigEndian ? 0 : a);
                        from.push_back(bigEndian ? a : 0);
                        to.push_back(bigEndian ? 0 : b);
                        to.push_back(bigEndian ? b : 0);
                    }
                    for (auto at = std::search(renamed.begin(), renamed.end(), from.begin(), from.end());
                         at != renamed.end(); at = std::search(at + 8, renamed.end(), from.begin(), from.end()))
                        std::copy(to.begin(), to.end(), at);
                }
                if (renamed == named)
                    failures.push_back("the scene seed names no \"Hero\"");
                scenes.push_back(renamed);
            }
        }
        WriteSeeds(folder, "scene_save_fuzz", scenes);
        WriteSeeds(folder, "dialog_save_fuzz", save_game_seeds::Dialogs(failures));
        WriteSeeds(folder, "object_save_fuzz", save_game_seeds::Objects(failures));
        for (const std::string& failure : failures)
            Fail(failure);
        SetScriptSourceLoader(nullptr);
    }

    StopScriptSystem();
    return g_failures == 0 ? 0 : 1;
}
