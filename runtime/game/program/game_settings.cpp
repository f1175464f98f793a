// Reading the game folder's settings file.
#include "runtime/game/program/game_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "runtime/base/text/held_memory.h"
#include "runtime/services/debug/debug_output.h"

namespace {

// In megabytes: 1048576 of them shifted left by 20 give 2^40 bytes, which fits the 64-bit limit.
constexpr unsigned long long kMaxScriptMemoryMb = 1ull << 20;

// Blanks inside the text stay. The file is read in binary, so this also drops the '\r' of a CRLF
// line end. The casts matter because isspace is undefined for negative char values.
std::string TrimmedSetting(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string LowerSettingName(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A whole number of 1 to `most`, or 0.
unsigned long long SettingNumber(const std::string& text, unsigned long long most)
{
    // Twelve digits at most keep strtoull far from overflow. The digit test below also refuses
    // signs, since strtoull would accept "-1" and wrap it to a huge value.
    if (text.empty() || text.size() > 12)
        return 0;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return value <= most ? value : 0;
}

void LeaveOutSettingLine(int line, const std::string& why)
{
    DebugPrint((std::string("game settings \"") + platform::FullPath(kGameSettingsFile) + "\", line " +
                std::to_string(line) + ": " + why + ", left out")
                   .c_str());
}

void ApplySettingLine(int line, const std::string& text)
{
    // Only the first '=' splits the line: "a = b=c" has the name "a" and the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        LeaveOutSettingLine(line, "no \"name = value\"");
        return;
    }
    const std::string name = LowerSettingName(TrimmedSetting(text.substr(0, equals)));
    const std::string value = TrimmedSetting(text.substr(equals + 1));
    if (name == "script_memory_mb") {
        const unsigned long long megabytes = SettingNumber(value, kMaxScriptMemoryMb);
        // 0 stands for every refusal, a written "0" included, so the limit stays as it was.
        if (megabytes == 0) {
            LeaveOutSettingLine(line, "script_memory_mb takes a whole number of 1 to " + std::to_string(kMaxScriptMemoryMb));
            return;
        }
        held_memory::SetLimit(uint64_t(megabytes) << 20);
        return;
    }
    LeaveOutSettingLine(line, "unknown setting \"" + name + "\"");
}

} // namespace

void ApplyGameSettings(const std::string& text)
{
    size_t start = 0;
    // Blank and comment lines are counted too, so the number logged is the line's place in the
    // file.
    for (int line = 1; start < text.size() && line <= kMaxGameSettingsLines; ++line) {
        size_t end = text.find('\n', start);
        // A last line without '\n' ends at the text's end; `start` then passes the size and the
        // loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string trimmed = TrimmedSetting(text.substr(start, end - start));
        // Tested after trimming, so an indented ';' still starts a comment. One after a value does
        // not: "64 ; note" is refused as a number.
        if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#')
            ApplySettingLine(line, trimmed);
        start = end + 1;
    }
}

void ReadGameSettings()
{
    std::FILE* file = platform::OpenFile(kGameSettingsFile, "rb");
    if (!file)
        return;
    // A settings file is a few lines: what passes 1 MB is not one.
    std::string text;
    char buffer[4096];
    // The size is tested before each read; what was read up to the cap is still applied.
    for (size_t got; text.size() < (1u << 20) && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    ApplyGameSettings(text);
}
