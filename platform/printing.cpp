// The CUPS printer: the default destination, its default media, and jobs
// of one PNG picture scaled to fill the page.
//
// libcups is opened when a printer is first asked for, not linked: it
// brings its own libraries (TLS, Kerberos, service discovery), which every
// start of the program would load otherwise.
#include "platform/printing.h"

#include <cups/cups.h>
#include <png.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/library.h"

namespace platform {

namespace {

// The entry points this file calls.
#define ZANT_CUPS_CALLS(X) \
    X(cupsAddOption) \
    X(cupsCancelDestJob) \
    X(cupsCheckDestSupported) \
    X(cupsCopyDestInfo) \
    X(cupsCreateDestJob) \
    X(cupsFinishDestDocument) \
    X(cupsFreeDestInfo) \
    X(cupsFreeDests) \
    X(cupsFreeOptions) \
    X(cupsGetDestMediaDefault) \
    X(cupsGetNamedDest) \
    X(cupsStartDestDocument) \
    X(cupsWriteRequestData)

// The table of those calls; `loaded` false (with the reason) when the
// library or one of them is missing.
struct CupsCalls {
    bool loaded = false;
    std::string failure;
#define ZANT_CUPS_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    ZANT_CUPS_CALLS(ZANT_CUPS_CALL_MEMBER)
#undef ZANT_CUPS_CALL_MEMBER
};

const CupsCalls& Cups()
{
    static CupsCalls calls;
    // Never released: the table points into them until the program ends.
    static SystemLibraries& libraries = *new SystemLibraries;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!libraries.Open({ZANT_SYSTEM_LIBRARY("libcups", CUPS_VERSION_MAJOR)}, calls.failure))
            return;
#define ZANT_CUPS_CALL_LOOKUP(name) ZANT_LOOK_UP_CALL(libraries, calls, name)
        ZANT_CUPS_CALLS(ZANT_CUPS_CALL_LOOKUP)
#undef ZANT_CUPS_CALL_LOOKUP
        calls.loaded = true;
    });
    return calls;
}

constexpr const char* kPictureFormat = "image/png";
// The page assumed when the destination does not tell its default media:
// ISO A4, upright, without margins.
constexpr PRINT_PAGE kFallbackPage{21000, 29700};

// The picture as an RGB PNG in memory; empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(const PRINT_PICTURE& picture)
{
    const size_t count = size_t(picture.width) * size_t(picture.height);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = picture.pixels[4 * i + 2];
        rgb[3 * i + 1] = picture.pixels[4 * i + 1];
        rgb[3 * i + 2] = picture.pixels[4 * i];
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr))
        return {};
    png.resize(size);
    return png;
}

class CUPS_PRINTER final : public PRINTER {
public:
    CUPS_PRINTER(cups_dest_t* dest, cups_dinfo_t* info) : m_dest(dest), m_info(info) {}
    ~CUPS_PRINTER() override
    {
        Cups().cupsFreeDestInfo(m_info);
        Cups().cupsFreeDests(1, m_dest);
    }
    CUPS_PRINTER(const CUPS_PRINTER&) = delete;
    CUPS_PRINTER& operator=(const CUPS_PRINTER&) = delete;

    PRINT_PAGE GetPage() override
    {
        cups_size_t size{};
        if (!Cups().cupsGetDestMediaDefault(m_http, m_dest, m_info, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            return kFallbackPage;
        PRINT_PAGE page{size.width - size.left - size.right, size.length - size.top - size.bottom};
        return page.width > 0 && page.height > 0 ? page : kFallbackPage;
    }

    bool Print(const char* document, const PRINT_PICTURE& picture) override
    {
        if (picture.width <= 0 || picture.height <= 0 || !picture.pixels)
            return false;
        const std::vector<uint8_t> png = EncodePng(picture);
        if (png.empty())
            return false;
        // The picture has the page's proportions: filling the page is
        // fitting it, and the older image filters read fit-to-page.
        cups_option_t* options = nullptr;
        int count = Cups().cupsAddOption("print-scaling", "fill", 0, &options);
        count = Cups().cupsAddOption("fit-to-page", "true", count, &options);
        int job = 0;
        bool done = false;
        if (Cups().cupsCreateDestJob(m_http, m_dest, m_info, &job, document, count, options) == IPP_STATUS_OK) {
            if (Cups().cupsStartDestDocument(m_http, m_dest, m_info, job, document, kPictureFormat, 0, nullptr, 1) ==
                HTTP_STATUS_CONTINUE) {
                const bool written = Cups().cupsWriteRequestData(m_http, reinterpret_cast<const char*>(png.data()),
                                                          png.size()) == HTTP_STATUS_CONTINUE;
                done = Cups().cupsFinishDestDocument(m_http, m_dest, m_info) == IPP_STATUS_OK && written;
            }
            if (!done)
                Cups().cupsCancelDestJob(m_http, m_dest, job);
        }
        Cups().cupsFreeOptions(count, options);
        return done;
    }

private:
    // Every request goes through the client's connection to its server,
    // where the destination was found.
    http_t* const m_http = CUPS_HTTP_DEFAULT;
    cups_dest_t* m_dest;
    cups_dinfo_t* m_info;
};

} // namespace

std::unique_ptr<PRINTER> OpenDefaultPrinter()
{
    // Without libcups there is no printer, as without a server.
    if (!Cups().loaded)
        return nullptr;
    cups_dest_t* dest = Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return nullptr;
    cups_dinfo_t* info = Cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info || !Cups().cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", kPictureFormat)) {
        Cups().cupsFreeDestInfo(info);
        Cups().cupsFreeDests(1, dest);
        return nullptr;
    }
    return std::make_unique<CUPS_PRINTER>(dest, info);
}

} // namespace platform
