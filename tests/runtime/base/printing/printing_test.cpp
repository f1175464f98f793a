// Printing: the picture handed to a printer, checked at the platform
// interface with a printer of the test's own (size, orientation, rows top
// to bottom, the fourth byte, the stretch to the page), then printed for
// real through a CUPS scheduler started by the test on file printers and
// read back from the PNG the printer received. Expected sizes and pixels
// are worked out here from the page and the picture.
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "platform/printing.h"
#include "runtime/base/printing/printing.h"
#include "tests/runtime/base/printing/cups_test_server.h"
#include "tests/support/capture_log.h"

namespace {

// A printer that keeps what it is given.
class FAKE_PRINTER : public platform::PRINTER {
public:
    explicit FAKE_PRINTER(platform::PRINT_PAGE page) : m_page(page) {}
    platform::PRINT_PAGE GetPage() override { return m_page; }
    bool Print(const char* document, const platform::PRINT_PICTURE& picture) override
    {
        ++jobs;
        name = document;
        width = picture.width;
        height = picture.height;
        pixels.assign(picture.pixels, picture.pixels + size_t(picture.width) * size_t(picture.height) * 4);
        return true;
    }
    const uint8_t* Pixel(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }

    int jobs = 0;
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

private:
    platform::PRINT_PAGE m_page;
};

// A 24-bit picture whose pixel (x, y) is blue x, green y, red 7.
std::vector<uint8_t> Coordinates(int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7});
    return pixels;
}

// Every pixel sent is the pixel source(x, y) of a Coordinates picture,
// its fourth byte 255.
void ExpectSourcePixels(const FAKE_PRINTER& printer, const std::function<std::pair<int, int>(int, int)>& source)
{
    for (int y = 0; y < printer.height; ++y)
        for (int x = 0; x < printer.width; ++x) {
            const auto [sx, sy] = source(x, y);
            const uint8_t* p = printer.Pixel(x, y);
            EXPECT_EQ(p[0], sx) << x << ", " << y;
            EXPECT_EQ(p[1], sy) << x << ", " << y;
            EXPECT_EQ(p[2], 7);
            EXPECT_EQ(p[3], 255);
        }
}

// The size sent for a picture on a page: turned when one is wider than tall
// and the other taller than wide, then one side lengthened to the page's
// proportions (rounded to the nearest pixel).
std::pair<int, int> ExpectedSize(int width, int height, double pageWidth, double pageHeight)
{
    if ((pageHeight > pageWidth && width > height) || (pageWidth > pageHeight && height > width))
        std::swap(width, height);
    if (double(width) / height < pageWidth / pageHeight)
        return {int(std::lround(height * pageWidth / pageHeight)), height};
    return {width, int(std::lround(width * pageHeight / pageWidth))};
}

TEST(Printing, PicturesTurnOnlyWhenTheirOrientationIsNotThePages)
{
    struct CASE {
        int width, height;
        platform::PRINT_PAGE page;
        bool turned;
    };
    const CASE cases[] = {
        {640, 480, {3000, 4000}, true},    // landscape on upright: turned, no stretch left
        {480, 640, {3000, 4000}, false},   // upright on upright
        {640, 480, {4000, 3000}, false},   // landscape on landscape
        {480, 640, {4000, 3000}, true},    // upright on landscape
        {64, 64, {3000, 4000}, false},     // square: never turned
        {64, 64, {4000, 3000}, false},
        {100, 60, {19720, 27164}, true},   // ISO A4 less its margins
        {100, 60, {5000, 5000}, false},    // a square page turns nothing
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " + std::to_string(c.page.width) +
                     " x " + std::to_string(c.page.height));
        FAKE_PRINTER printer(c.page);
        const std::vector<uint8_t> picture = Coordinates(c.width, c.height);
        ASSERT_TRUE(PrintPicture(printer, c.width, c.height, 24, picture.data()));
        EXPECT_EQ(printer.jobs, 1);
        EXPECT_EQ(printer.name, "zantimg");
        const auto expected = ExpectedSize(c.width, c.height, c.page.width, c.page.height);
        EXPECT_EQ(printer.width, expected.first);
        EXPECT_EQ(printer.height, expected.second);
        // The first row of the picture runs down the left edge when turned.
        const uint8_t* topLeft = printer.Pixel(0, 0);
        EXPECT_EQ(topLeft[0], uint8_t(c.turned ? c.width - 1 : 0));
        EXPECT_EQ(topLeft[1], 0);
    }
}

TEST(Printing, ATurnIsAQuarterCounterClockwiseWithRowsTopToBottom)
{
    // 5 x 3 on a page of the turned picture's proportions: no stretch.
    FAKE_PRINTER printer({300, 500});
    const std::vector<uint8_t> picture = Coordinates(5, 3);
    ASSERT_TRUE(PrintPicture(printer, 5, 3, 24, picture.data()));
    ASSERT_EQ(printer.width, 3);
    ASSERT_EQ(printer.height, 5);
    // Turned counter-clockwise, the right edge is the top: the sent pixel
    // (x, y) is the source pixel (4 - y, x).
    ExpectSourcePixels(printer, [](int x, int y) { return std::make_pair(4 - y, x); });
}

TEST(Printing, PicturesStretchAlongOneSideToThePage)
{
    // 2 x 2 on a page twice as tall as wide: each row twice, in order.
    FAKE_PRINTER printer({100, 200});
    const std::vector<uint8_t> picture = Coordinates(2, 2);
    ASSERT_TRUE(PrintPicture(printer, 2, 2, 24, picture.data()));
    ASSERT_EQ(printer.width, 2);
    ASSERT_EQ(printer.height, 4);
    ExpectSourcePixels(printer, [](int x, int y) { return std::make_pair(x, y / 2); });
    // A page without a size leaves the picture as it is.
    FAKE_PRINTER unknown({0, 0});
    ASSERT_TRUE(PrintPicture(unknown, 2, 2, 24, picture.data()));
    EXPECT_EQ(unknown.width, 2);
    EXPECT_EQ(unknown.height, 2);
}

TEST(Printing, EveryPixelBecomesFourBytesWithTheLastAt255)
{
    const uint8_t rgba[2 * 4] = {1, 2, 3, 0, 4, 5, 6, 9};
    const uint8_t grey[2] = {10, 20};
    const uint8_t wide[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct CASE {
        int bitsPerPixel;
        const uint8_t* pixels;
        uint8_t expected[8];
    };
    const CASE cases[] = {
        {32, rgba, {1, 2, 3, 255, 4, 5, 6, 255}},
        {8, grey, {10, 0, 0, 255, 20, 0, 0, 255}},
        {4, grey, {0, 0, 0, 255, 0, 0, 0, 255}},  // below 8 bits: nothing to copy
        {64, wide, {1, 2, 3, 255, 9, 10, 11, 255}},  // at most 4 bytes of each pixel
    };
    for (const CASE& c : cases) {
        FAKE_PRINTER printer({200, 100});
        ASSERT_TRUE(PrintPicture(printer, 2, 1, c.bitsPerPixel, c.pixels));
        ASSERT_EQ(printer.pixels.size(), 8u);
        EXPECT_EQ(std::memcmp(printer.pixels.data(), c.expected, 8), 0) << c.bitsPerPixel << " bits";
    }
}

TEST(Printing, APictureWithoutPixelsPrintsNothing)
{
    const uint8_t pixel[3] = {0, 0, 0};
    FAKE_PRINTER printer({100, 100});
    EXPECT_FALSE(PrintPicture(printer, 0, 1, 24, pixel));
    EXPECT_FALSE(PrintPicture(printer, 1, -1, 24, pixel));
    EXPECT_FALSE(PrintPicture(printer, 1, 1, 24, nullptr));
    EXPECT_EQ(printer.jobs, 0);
}

// ------------------------------------------------------------ through CUPS

// A picture in four quadrants: red, green above; blue, white below.
std::vector<uint8_t> Quadrants(int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const uint8_t red = right == bottom ? 255 : 0, green = right ? 255 : 0, blue = bottom ? 255 : 0;
            pixels.insert(pixels.end(), {blue, green, red});  // 24 bits: blue, green, red
        }
    return pixels;
}

struct DECODED {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The quadrant colour at a corner as 'R', 'G', 'B' or 'W'.
    char At(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            return 'W';
        return p[0] == 255 ? 'R' : p[1] == 255 ? 'G' : p[2] == 255 ? 'B' : '?';
    }
};

bool DecodePng(const std::string& path, DECODED& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class CupsPrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CUPS_TEST_SERVER::FindScheduler().empty())
            GTEST_SKIP() << "no CUPS scheduler (cupsd) installed";
        ASSERT_TRUE(server.Start()) << server.Error();
        ASSERT_TRUE(server.AddFilePrinter("upright", "upright.png", false)) << server.Error();
        ASSERT_TRUE(server.AddFilePrinter("landscape", "landscape.png", true)) << server.Error();
    }

    CUPS_TEST_SERVER server;
};

// The printable area of the test printers, in points: 595 x 842 less 18 on
// the left and right and 36 above and below.
constexpr double kPrintableWidth = 595 - 36, kPrintableHeight = 842 - 72;

TEST_F(CupsPrintingTest, ALandscapePictureTurnsOntoAnUprightPage)
{
    ASSERT_TRUE(server.SetDefault("upright")) << server.Error();
    const std::vector<uint8_t> picture = Quadrants(640, 480);
    { PRINT job(640, 480, 24, picture.data()); }
    ASSERT_TRUE(server.WaitForCompletedJobs(1, 10000)) << server.Error();
    EXPECT_EQ(server.LastJobTitle(), "zantimg");
    DECODED sent;
    ASSERT_TRUE(DecodePng(server.File("upright.png"), sent));
    const auto expected = ExpectedSize(640, 480, kPrintableWidth, kPrintableHeight);
    EXPECT_EQ(sent.width, 480);
    EXPECT_EQ(sent.width, expected.first);
    EXPECT_EQ(sent.height, expected.second);
    // A quarter counter-clockwise: the top right (green) comes to the top
    // left, the top left (red) to the bottom left.
    EXPECT_EQ(sent.At(0, 0), 'G');
    EXPECT_EQ(sent.At(sent.width - 1, 0), 'W');
    EXPECT_EQ(sent.At(0, sent.height - 1), 'R');
    EXPECT_EQ(sent.At(sent.width - 1, sent.height - 1), 'B');
}

TEST_F(CupsPrintingTest, ALandscapePictureStaysOnALandscapePage)
{
    ASSERT_TRUE(server.SetDefault("landscape")) << server.Error();
    const std::vector<uint8_t> picture = Quadrants(640, 480);
    { PRINT job(640, 480, 24, picture.data()); }
    ASSERT_TRUE(server.WaitForCompletedJobs(1, 10000)) << server.Error();
    DECODED sent;
    ASSERT_TRUE(DecodePng(server.File("landscape.png"), sent));
    const auto expected = ExpectedSize(640, 480, kPrintableHeight, kPrintableWidth);
    EXPECT_EQ(sent.width, expected.first);
    EXPECT_EQ(sent.height, 480);
    EXPECT_EQ(sent.At(0, 0), 'R');
    EXPECT_EQ(sent.At(sent.width - 1, 0), 'G');
    EXPECT_EQ(sent.At(0, sent.height - 1), 'B');
    EXPECT_EQ(sent.At(sent.width - 1, sent.height - 1), 'W');
}

TEST_F(CupsPrintingTest, ABitmapPrintsItsFirstLevelWithItsPixelSize)
{
    ASSERT_TRUE(server.SetDefault("upright")) << server.Error();
    CaptureLog log;
    ASSERT_EQ(qzInitSDK(&log), qzOK);
    {
        // 2 x 4 pixels of 24 bits: the upper half red, the lower half blue.
        qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
        bitmap->SetWidth(2);
        bitmap->SetHeight(4);
        bitmap->SetFormat(qzFMT_R8G8B8);
        const uint8_t pixels[2 * 4 * 3] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
                                           255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
        bitmap->SetBits(pixels, sizeof(pixels));
        // Without a size there is no picture: nothing printed.
        qztPtr<qzcBitmap> empty(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
        PrintBitmap(*empty);
        EXPECT_FALSE(server.WaitForCompletedJobs(1, 300));
        PrintBitmap(*bitmap);
    }
    qzReleaseSDK();
    ASSERT_TRUE(server.WaitForCompletedJobs(1, 10000)) << server.Error();
    DECODED sent;
    ASSERT_TRUE(DecodePng(server.File("upright.png"), sent));
    const auto expected = ExpectedSize(2, 4, kPrintableWidth, kPrintableHeight);
    EXPECT_EQ(sent.width, expected.first);
    EXPECT_EQ(sent.height, expected.second);
    EXPECT_EQ(sent.At(0, 0), 'R');
    EXPECT_EQ(sent.At(sent.width - 1, sent.height - 1), 'B');
}

TEST(CupsPrinting, WithoutAPrinterNothingIsPrintedAndNothingFails)
{
    // A scheduler that is not there.
    TempDir folder;
    const std::string socket = folder.File("none.sock");
    setenv("CUPS_SERVER", socket.c_str(), 1);
    setenv("CUPS_SERVERROOT", folder.path().c_str(), 1);
    setenv("HOME", folder.path().c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::OpenDefaultPrinter(), nullptr);
    const std::vector<uint8_t> picture = Quadrants(4, 4);
    { PRINT job(4, 4, 24, picture.data()); }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(CupsPrinting, ASchedulerWithoutPrintersPrintsNothing)
{
    if (CUPS_TEST_SERVER::FindScheduler().empty())
        GTEST_SKIP() << "no CUPS scheduler (cupsd) installed";
    CUPS_TEST_SERVER server;
    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_EQ(platform::OpenDefaultPrinter(), nullptr);
    const std::vector<uint8_t> picture = Quadrants(4, 4);
    { PRINT job(4, 4, 24, picture.data()); }
    EXPECT_FALSE(server.WaitForCompletedJobs(1, 200));
}

} // namespace
