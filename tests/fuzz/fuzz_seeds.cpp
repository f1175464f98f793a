// fuzz_seeds: writes the seed corpora of the fuzz targets, made by the
// system's own writers (the compiler, the archive writer, the engine's
// chunk writer, the objects' save records, the node-tree writer), by the
// Ogg Vorbis and Theora encoders, or built byte by byte by the rules of
// each format, so a fuzz run starts from real inputs and no binary file is
// kept in the sources.
//
// Usage: fuzz_seeds <folder>. Writes <folder>/<target>/seed-<n> for the
// script, program, reload, include, path, archive, bitmap, wave, vorbis,
// chunk-file (scene, mesh, animation, storage), value and sound save,
// node-tree, video and movie targets, each laid out as its target reads
// its input (a selector or key byte first where the target takes one).
// Every seed is checked against its reader (compiled programs load,
// archives mount, wave headers parse, sounds and clips open at their
// size, chunk files and save records load and save to the same bytes,
// node trees load into a fresh scene); the exit status is non-zero when a
// seed could not be made or checked, so the build's run of it is a test
// too. Runs on one thread.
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
#include "engine/scene/texture_video.h"
#include "platform/files.h"
#include "runtime/app/big_file.h"
#include "runtime/app/io_file.h"
#include "runtime/app/io_mem.h"
#include "runtime/app/io_mem_external.h"
#include "runtime/app/node_tree.h"
#include "runtime/script/class_registration.h"
#include "runtime/script/compiler.h"
#include "runtime/script/program.h"
#include "runtime/script/script_system.h"
#include "runtime/script/scriptable.h"
#include "runtime/script/vm_thread.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "runtime/sound/buffers/vorbis_reader.h"
#include "fuzz_files.h"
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
    if (!loaded || !loaded->Prepare())
        Fail(std::string("saved form does not load: ") + source);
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

// A scene of a node chain, an animated node, a light, a camera and two
// objects sharing a material, one with an editable mesh and one with a
// plain vertex-buffer mesh; then tracks on their own.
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
    scene->Update(0);

    qztPtr<qzcKeysF32Linear> fade(Make<qzcKeysF32Linear>());
    const qzsKeyF32Linear fades[] = {{0, 1.0f}, {5, 0.25f}, {30, 0.0f}};
    fade->SetKeys(fades, 3);
    return {ChunkFile(scene, 0), ChunkFile(scene, 2), ChunkFile(control, 0), ChunkFile(fade, 0)};
}

BYTES Bytes(std::initializer_list<BYTES> parts)
{
    BYTES out;
    for (const BYTES& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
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
    WriteSeeds(folder, "program_fuzz", forms);
    WriteSeeds(folder, "program_reload_fuzz", forms);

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
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);

    // The first byte picks the name the bitmap is read as: 0 .tga, 1 .bmp.
    WriteSeeds(folder, "bitmap_fuzz",
               {Bytes({{1}, Bmp(3, 2, 24, 0)}), Bytes({{1}, Bmp(4, 3, 8, 5)}), Bytes({{0}, Tga(3, 2, 24)}),
                Bytes({{0}, Tga(2, 2, 32)})});

    // Chunk files, read by the scene, mesh, animation and storage targets.
    {
        static SilentLog silent;
        qzInitSDK(&silent);
        RegisterTestClasses();
        const std::vector<BYTES> chunks = ChunkFiles();
        for (const char* target : {"scene_fuzz", "mesh_fuzz", "anim_fuzz", "storage_fuzz"})
            WriteSeeds(folder, target, chunks);
        WriteSeeds(folder, "node_tree_fuzz", NodeTrees());
        // Short clips, read by the engine's Theora reader and by the movie player.
        const std::vector<BYTES> clips = {Theora(32, 32, 6), Theora(48, 16, 3)};
        WriteSeeds(folder, "video_fuzz", clips);
        WriteSeeds(folder, "movie_fuzz", clips);
    }

    WriteSeeds(folder, "value_save_fuzz", SavedRecords({"POINT_2", "POINT_3", "QUATERNION", "PLANE", "MATRIX_3X4"}, 12));
    WriteSeeds(folder, "sound_save_fuzz", SavedRecords({"SOUND_NATIVE_OBJECT", "MIX", "MIX_3D", "FADER", "DELAY",
                                                        "TRI_PASS_FILTER", "QREDUCER", "REVERB"}, 0));

    WriteSeeds(folder, "wav_fuzz", {Wave(1, 16, 22050, 64), Wave(2, 8, 11025, 32)});

    StopScriptSystem();
    return g_failures == 0 ? 0 : 1;
}
