// make_courtyard: writes the data of the sample game "courtyard" into a game
// folder: its level (an engine scene file written by the engine's own chunk
// writer), its two pictures (PNG) and its sound (a 16-bit PCM WAV file),
// through the writers the sample games share (sample_writers.h).
// Everything is computed here, so the repository holds no binary data; the
// build runs this tool.
//
//   make_courtyard GAME_FOLDER
//
// The level: a flagstone ground of 20 x 20 m, three wooden crates (one of
// them, "Spinner", for the level script to turn), a stone pillar, a camera,
// a directional sun and an omni lamp.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sample_data/courtyard_data.h"
#include "tools/sample_data/sample_writers.h"

namespace {

using namespace sample_data;

// ---- pictures

// Flagstones: 32-pixel tiles in two tones like a chequer board, parted by
// 2-pixel grout lines along the top and left edge of every tile.
RGB GroundPixel(int x, int y)
{
    using namespace courtyard;
    if (x % kTile < kGrout || y % kTile < kGrout)
        return {70, 68, 62};
    return ((x / kTile + y / kTile) % 2 == 0) ? RGB{150, 146, 128} : RGB{118, 122, 104};
}

// A crate side: a 4-pixel frame around planks 16 pixels high with a dark
// seam on each plank's first row.
RGB CratePixel(int x, int y)
{
    using namespace courtyard;
    if (x < kFrame || y < kFrame || x >= kCrateSide - kFrame || y >= kCrateSide - kFrame)
        return {96, 64, 36};
    if (y % kPlank == 0)
        return {80, 52, 28};
    return {168, 120, 70};
}

// ---- sound

// A chime: 880 Hz and 1320 Hz (0.6 and 0.4 of 12000) fading as exp(-6 t).
std::vector<int16_t> Chime()
{
    std::vector<int16_t> samples(static_cast<size_t>(courtyard::kChimeFrames));
    const double pi = 3.14159265358979323846;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / courtyard::kChimeRate;
        const double s =
            12000.0 * std::exp(-6.0 * t) * (0.6 * std::sin(2 * pi * 880 * t) + 0.4 * std::sin(2 * pi * 1320 * t));
        samples[n] = int16_t(std::lround(s));
    }
    return samples;
}

// ---- scene

bool WriteLevel(const std::string& path)
{
    using namespace courtyard;
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("courtyard");
    qzcMaterialStandard* stone = MakeMaterial("Flagstones", kGroundPicture, qzsColor32(1.0f, 1.0f, 1.0f));
    qzcMaterialStandard* wood = MakeMaterial("Crate", kCratePicture, qzsColor32(1.0f, 1.0f, 1.0f));
    qzcMaterialStandard* pillar = MakeMaterial("Pillar", kGroundPicture, qzsColor32(0.8f, 0.8f, 0.9f));

    Geometry ground;
    const float h = kGroundHalf;
    ground.Quad({qzsPoint3f(-h, -h, 0.0f), qzsPoint3f(h, -h, 0.0f), qzsPoint3f(h, h, 0.0f), qzsPoint3f(-h, h, 0.0f)},
                qzsPoint3f(0.0f, 0.0f, 1.0f), 8.0f);
    AddObject(scene, kGround, ground, stone, At(0, 0, 0));
    const Geometry crate = Box(kCrateHalf, kCrateHalf, 2 * kCrateHalf, 1.0f);
    AddObject(scene, kCrateA, crate, wood, At(-250, 150, 0, 20));
    AddObject(scene, kCrateB, crate, wood, At(-170, 260, 0, -10));
    AddObject(scene, kSpinner, crate, wood, At(220, 100, 0));
    AddObject(scene, kPillar, Box(40, 40, 400, 2.0f), pillar, At(0, 450, 0));

    AddCamera(scene, kCamera, 60.0f, kCameraEye, kCameraTarget);

    auto* sun = static_cast<qzcLightDirectional*>(qzCreate(qzCLASS_LightDirectional));
    sun->SetColor(qzsColor32(1.0f, 0.95f, 0.85f));
    qzsMatrix3x4 sunFrame;
    sunFrame.lookat(qzsPoint3f(600.0f, -400.0f, 1000.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzAXIS_Z);  // shines along -k
    Place(sun, scene, kSun, sunFrame);

    auto* lamp = static_cast<qzcLightOmni*>(qzCreate(qzCLASS_LightOmni));
    lamp->SetColor(qzsColor32(0.9f, 0.6f, 0.3f));
    lamp->SetAttenuation(qzsRange(100.0f, 700.0f));
    lamp->EnableAttenuation(1);
    Place(lamp, scene, kLamp, At(-200, 200, 250));

    return qzSave(path.c_str(), scene, 3) == qzOK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_courtyard GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    for (const char* sub : {courtyard::kLevelFile, courtyard::kChimeSound})
        std::filesystem::create_directories((folder / sub).parent_path(), error);
    sample_data::ConsoleLog log;
    if (qzInitSDK(&log) != qzOK) {
        std::fprintf(stderr, "make_courtyard: the engine did not start\n");
        return 1;
    }
    struct Step {
        const char* file;
        bool ok;
    };
    const Step steps[] = {
        {courtyard::kGroundPicture,
         sample_data::WritePNG((folder / courtyard::kGroundPicture).string(), courtyard::kGroundSide,
                               courtyard::kGroundSide, GroundPixel)},
        {courtyard::kCratePicture,
         sample_data::WritePNG((folder / courtyard::kCratePicture).string(), courtyard::kCrateSide,
                               courtyard::kCrateSide, CratePixel)},
        {courtyard::kChimeSound,
         sample_data::WriteWAV((folder / courtyard::kChimeSound).string(), courtyard::kChimeRate, Chime())},
        {courtyard::kLevelFile, WriteLevel((folder / courtyard::kLevelFile).string())},
    };
    int status = 0;
    for (const Step& step : steps)
        if (!step.ok) {
            std::fprintf(stderr, "make_courtyard: cannot write %s\n", (folder / step.file).string().c_str());
            status = 1;
        }
    qzReleaseSDK();
    return status;
}
