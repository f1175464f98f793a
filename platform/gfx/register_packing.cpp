// Packed vertex float registers (see register_packing.h).
#include "platform/gfx/register_packing.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gfx/conventions.h"
#include "platform/gfx/shader.h"

namespace gfx {

namespace {

bool IdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the comment opening at `at` ends (past its last character), or `at`
// when none opens there.
size_t CommentEnd(const std::string& text, size_t at)
{
    if (text.compare(at, 2, "//") == 0) {
        const size_t end = text.find('\n', at);
        return end == std::string::npos ? text.size() : end;
    }
    if (text.compare(at, 2, "/*") == 0) {
        const size_t end = text.find("*/", at + 2);
        return end == std::string::npos ? text.size() : end + 2;
    }
    return at;
}

// The bracket closing the one at `open`, npos when it is not closed.
size_t ClosingBracket(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t at = open; at < text.size(); ++at) {
        if (text[at] == '[')
            ++depth;
        else if (text[at] == ']' && --depth == 0)
            return at;
    }
    return std::string::npos;
}

} // namespace

RegisterPacking RegisterPacking::FromTable(const std::vector<ShaderConstant>& constants, int registers)
{
    std::vector<std::pair<int, int>> spans;  // first, end
    for (const ShaderConstant& constant : constants) {
        if (constant.set != RegisterSet::Float || constant.registerCount == 0 ||
            constant.registerIndex >= UINT(registers))
            continue;
        const uint64_t end = std::min<uint64_t>(uint64_t(constant.registerIndex) + constant.registerCount,
                                                uint64_t(registers));
        spans.emplace_back(int(constant.registerIndex), int(end));
    }
    std::sort(spans.begin(), spans.end());
    RegisterPacking packing;
    for (const auto& span : spans) {
        if (!packing.ranges.empty()) {
            Range& last = packing.ranges.back();
            if (span.first <= last.first + last.count) {
                const int count = std::max(last.count, span.second - last.first);
                packing.elements += count - last.count;
                last.count = count;
                continue;
            }
        }
        packing.ranges.push_back(Range{span.first, span.second - span.first, packing.elements});
        packing.elements += span.second - span.first;
    }
    return packing;
}

std::string RegisterPacking::IndexFunction() const
{
    // The register minus its range's offset, the range chosen by the
    // first registers from the last down: a select per range past the
    // first, folded away for a constant register.
    std::string body = "0";
    if (!ranges.empty()) {
        std::string offset = std::to_string(ranges[0].first - ranges[0].element);
        for (size_t i = 1; i < ranges.size(); ++i)
            offset = "r >= " + std::to_string(ranges[i].first) + " ? " +
                     std::to_string(ranges[i].first - ranges[i].element) + " : " + offset;
        body = ranges.size() == 1 ? "r - " + offset : "r - (" + offset + ")";
    }
    return "int zant_vcAt(int r) { return " + body + "; }\n"
           "int zant_vcAt(uint r) { return zant_vcAt(int(r)); }\n";
}

std::string PackRegisterReads(const std::string& text)
{
    const std::string name = conventions::RegisterArrayName(conventions::kVertexFloats);
    std::string packed;
    packed.reserve(text.size() + text.size() / 4);
    size_t at = 0;
    while (at < text.size()) {
        const size_t commentEnd = CommentEnd(text, at);
        if (commentEnd != at) {
            packed.append(text, at, commentEnd - at);
            at = commentEnd;
            continue;
        }
        if (!IdentifierCharacter(text[at])) {
            packed += text[at++];
            continue;
        }
        size_t end = at;
        while (end < text.size() && IdentifierCharacter(text[end]))
            ++end;
        packed.append(text, at, end - at);
        const bool member = at > 0 && text[at - 1] == '.';
        const bool array = end - at == name.size() && text.compare(at, name.size(), name) == 0 && !member;
        at = end;
        if (!array)
            continue;
        size_t open = end;
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t'))
            ++open;
        if (open == text.size() || text[open] != '[')
            continue;
        const size_t close = ClosingBracket(text, open);
        if (close == std::string::npos)
            continue;
        packed.append(text, end, open + 1 - end);
        packed += "zant_vcAt(" + PackRegisterReads(text.substr(open + 1, close - open - 1)) + ")]";
        at = close + 1;
    }
    return packed;
}

} // namespace gfx
