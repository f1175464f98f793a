// Reading a page's examples and the program's printed text (see
// page_examples.h).
#include "tests/docs/page_examples.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace {

// The text of a fenced block that opens at lines[at] ("```kind"), the index
// of the line after its closing fence in next; false when it never closes.
bool ReadBlock(const std::vector<std::string>& lines, size_t at, std::string& text, size_t& next)
{
    // Clearing first matters because a caller may pass a string that already holds text; next is
    // written only on success.
    text.clear();
    for (size_t i = at + 1; i < lines.size(); ++i) {
        // The fence must be the whole line, so an indented or longer run of backticks stays part
        // of the block's text.
        if (lines[i] == "```") {
            next = i + 1;
            return true;
        }
        text += lines[i] + "\n";
    }
    return false;
}

// A final newline adds no empty line, and lines[i] is line i + 1 of the page, which the line
// numbers in both readers rely on.
std::vector<std::string> Lines(const std::string& page)
{
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// The problem is written only on an error and not cleared on success, so callers pass it in empty.
std::vector<PAGE_EXAMPLE> ReadExamples(const std::string& page, std::string& problem)
{
    const std::vector<std::string> lines = Lines(page);
    std::vector<PAGE_EXAMPLE> examples;
    std::string section;
    size_t i = 0;
    while (i < lines.size()) {
        // Paired output blocks are jumped over whole below, so an output fence met here has no
        // script before it.
        if (lines[i] == "```output") {
            problem = "an output block without its script at line " + std::to_string(i + 1);
            return {};
        }
        if (lines[i].rfind("## ", 0) == 0)
            section = lines[i].substr(3);
        // The exact comparison keeps "```logo <path>" blocks, the files of the game, out of the
        // examples.
        if (lines[i] != "```logo") {
            ++i;
            continue;
        }
        PAGE_EXAMPLE example;
        example.line = int(i) + 1;
        example.section = section;
        size_t next = 0;
        if (!ReadBlock(lines, i, example.script, next)) {
            problem = "the script block at line " + std::to_string(example.line) + " never closes";
            return {};
        }
        // Only empty lines may stand between the two blocks; prose there makes the script count as
        // unpaired.
        while (next < lines.size() && lines[next].empty())
            ++next;
        // The bounds test has to come first. ReadBlock then moves i past the output block, which
        // is what advances the outer loop.
        if (next >= lines.size() || lines[next] != "```output" || !ReadBlock(lines, next, example.output, i)) {
            problem = "the script block at line " + std::to_string(example.line) + " has no output block after it";
            return {};
        }
        examples.push_back(example);
    }
    return examples;
}

std::vector<PAGE_FILE> ReadPageFiles(const std::string& page, std::string& problem)
{
    const std::vector<std::string> lines = Lines(page);
    const std::string opening = "```logo ";
    std::vector<PAGE_FILE> files;
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].rfind(opening, 0) != 0 || lines[i].size() == opening.size()) {
            ++i;
            continue;
        }
        PAGE_FILE file;
        file.line = int(i) + 1;
        file.path = lines[i].substr(opening.size());
        // The start index is passed by value, so i can also receive the line after the block.
        if (!ReadBlock(lines, i, file.text, i)) {
            problem = "the file block at line " + std::to_string(file.line) + " never closes";
            return {};
        }
        files.push_back(file);
    }
    return files;
}

std::string ReadPageFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string AsUtf8(const std::string& entry)
{
    // One invalid byte makes the whole entry Latin-1; bytes are not judged singly.
    return platform::IsValidUtf8(entry) ? entry : platform::Latin1ToUtf8(entry.c_str());
}

std::string PrintedText(const std::string& raw)
{
    std::string text;
    size_t at = 0;
    while (at < raw.size()) {
        // The space is part of the marker, so "DEBUGQZ \*" frames are passed over.
        const size_t open = raw.find("DEBUG \\*", at);
        if (open == std::string::npos)
            break;
        const size_t start = open + 8;
        const size_t end = raw.find("*\\", start);
        // A frame that never closes gives all the text left, and the search ends there.
        text += AsUtf8(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? raw.size() : end + 2;
    }
    return text;
}

std::string MaskPositions(std::string text)
{
    for (const char* label : {"nSP = ", "nPC = "}) {
        size_t at = 0;
        while ((at = text.find(label, at)) != std::string::npos) {
            at += std::strlen(label);
            size_t end = at;
            if (end < text.size() && text[end] == '-')
                ++end;
            // The cast is needed because isdigit is undefined for negative values, which UTF-8
            // bytes can be where char is signed.
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            // A label with no number after it is left as it stands.
            if (end > at)
                text.replace(at, end - at, "\xE2\x80\xA6");
        }
    }
    return text;
}
