// Fuzz target: the graphics device's reader of shader functions (the token
// layout of platform/gfx/shader.h: the program, the constant table and the
// mark of a vertex shader reading only its table's float registers) and
// what a function read feeds: the packing of the table's float registers
// and the program text, packed when the function asks for it.
//
// The input is the function's tokens, little-endian. The reader takes no
// length: it gets them followed by zero tokens up to the longest function
// it reads, and a zero token is neither a comment nor the end, so no read
// leaves the buffer. A function read must encode and read back to the same
// source; its packing must keep the rules of register_packing.h; the
// rewrite must keep the text's lines.
//
// Seeds: fuzz_seeds writes encoded vertex and pixel functions, marked and
// not.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/register_packing.h"
#include "platform/gfx/shader.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The longest function the reader follows, in tokens, and the end token.
constexpr size_t kReadableTokens = (size_t(1) << 20) + 1;

bool SameSource(const gfx::ShaderSource& a, const gfx::ShaderSource& b)
{
    if (a.version != b.version || a.entry != b.entry || a.text != b.text ||
        a.readsTableFloatsOnly != b.readsTableFloatsOnly || a.constants.size() != b.constants.size())
        return false;
    for (size_t i = 0; i < a.constants.size(); ++i) {
        const gfx::ShaderConstant& x = a.constants[i];
        const gfx::ShaderConstant& y = b.constants[i];
        if (x.name != y.name || x.set != y.set || x.registerIndex != y.registerIndex ||
            x.registerCount != y.registerCount)
            return false;
    }
    return true;
}

void CheckPacking(const gfx::RegisterPacking& packing)
{
    int element = 0, end = -1;
    for (const gfx::RegisterPacking::Range& range : packing.ranges) {
        Check(range.count > 0 && range.first > end && range.first + range.count <= 256);
        Check(range.element == element);
        element += range.count;
        end = range.first + range.count;
    }
    Check(packing.elements == element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<DWORD> tokens(kReadableTokens, 0);
    if (size > (kReadableTokens - 1) * 4)
        return 0;
    std::memcpy(tokens.data(), data, size);
    gfx::ShaderSource source;
    UINT count = 0;
    const bool read = gfx::DecodeShaderFunction(tokens.data(), &source, &count);
    std::fill(tokens.begin(), tokens.begin() + long((size + 3) / 4), 0);
    if (!read)
        return 0;
    Check(count >= 2 && count <= kReadableTokens);

    const std::vector<DWORD> encoded = gfx::EncodeShaderFunction(source);
    gfx::ShaderSource again;
    UINT againCount = 0;
    Check(encoded.size() <= kReadableTokens);
    Check(gfx::DecodeShaderFunction(encoded.data(), &again, &againCount) && againCount == encoded.size());
    Check(SameSource(source, again));

    if (source.IsPixel() || !source.readsTableFloatsOnly)
        return 0;
    const gfx::RegisterPacking packing = gfx::RegisterPacking::FromTable(source.constants, 256);
    CheckPacking(packing);
    const std::string packed = gfx::PackRegisterReads(source.text);
    Check(std::count(packed.begin(), packed.end(), '\n') == std::count(source.text.begin(), source.text.end(), '\n'));
    Check(gfx::ShaderProgramText(source, &packing, true, false).find(packed) != std::string::npos);
    return 0;
}
