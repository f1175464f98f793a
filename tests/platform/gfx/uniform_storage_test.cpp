// Draw state handed to the GPU per draw: thousands of draws a frame, each
// with its own texture factor, over several frames. The storage those
// draws read from fills and changes several times a frame; every draw
// must still show its own colour, whatever storage later draws write.
#include "tests/platform/gfx/device_fixture.h"

namespace gfx_test {
namespace {

class UniformStorageTest : public DeviceTest {};

// A colour of its own for each pixel and frame.
D3DCOLOR PixelColor(UINT x, UINT y, int frame)
{
    return D3DCOLOR_ARGB(0xFF, (x * 4 + frame * 16) & 0xFF, (y * 5) & 0xFF, (x + y * 3 + frame * 40) & 0xFF);
}

TEST_F(UniformStorageTest, EveryDrawKeepsItsOwnStateAcrossManyFillsOfTheStorage)
{
    Use2DStates();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // 3,072 draws, each after a change of the factor.
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                device->SetRenderState(D3DRS_TEXTUREFACTOR, PixelColor(x, y, frame));
                DrawScreenQuad(float(x), float(y), float(x + 1), float(y + 1), 0xFFFFFFFF);
            }
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const Picture picture = Read();
        int wrong = 0;
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x)
                if (picture.At(x, y) != PixelColor(x, y, frame) && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << frame << " pixel " << x << "," << y << ": " << Hex(picture.At(x, y))
                                  << " instead of " << Hex(PixelColor(x, y, frame));
        EXPECT_EQ(wrong, 0) << "frame " << frame;
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace
} // namespace gfx_test
