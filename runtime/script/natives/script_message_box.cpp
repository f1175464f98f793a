// Script message boxes: the display hook, the headless answers and the log.
#include "runtime/script/natives/script_message_box.h"

#include <cstdint>
#include <vector>

#include "engine/foundation/log.h"

namespace {

SCRIPT_MESSAGE_BOX_HOOK g_hook = nullptr;
SCRIPT_NOTICE_HOOK g_noticeHook = nullptr;
// Indexed by box kind, so a new kind needs its own slot here. Cancel is offered by both kinds,
// which makes it a valid start value.
SCRIPT_BOX_ANSWER g_headless[2] = {SCRIPT_BOX_CANCEL, SCRIPT_BOX_CANCEL};

bool Offers(SCRIPT_BOX_KIND kind, SCRIPT_BOX_ANSWER answer)
{
    if (kind == SCRIPT_BOX_OK_CANCEL)
        return answer == SCRIPT_BOX_OK || answer == SCRIPT_BOX_CANCEL;
    return answer != SCRIPT_BOX_OK;
}

}  // namespace

void SetScriptMessageBoxHook(SCRIPT_MESSAGE_BOX_HOOK hook) { g_hook = hook; }

void SetScriptNoticeHook(SCRIPT_NOTICE_HOOK hook) { g_noticeHook = hook; }

void ShowScriptNotice(const char* text, const char* caption)
{
    if (g_noticeHook)
        g_noticeHook(text, caption);
}

void SetScriptHeadlessAnswer(SCRIPT_BOX_KIND kind, SCRIPT_BOX_ANSWER answer)
{
    // An answer the box does not offer, such as Try again for the OK/Cancel box, is ignored and
    // the earlier setting stays. This lets ShowScriptMessageBox use the stored answer unchecked.
    if (Offers(kind, answer))
        g_headless[kind] = answer;
}

SCRIPT_BOX_ANSWER GetScriptHeadlessAnswer(SCRIPT_BOX_KIND kind) { return g_headless[kind]; }

std::string BoxLines(const std::string& report)
{
    std::vector<std::string> lines;
    std::vector<uint32_t> counts;
    size_t from = 0;
    // The <= lets the piece after the last newline through; if it is empty it is dropped below.
    // The loop ends because `from` then becomes size + 1.
    while (from <= report.size()) {
        size_t end = report.find('\n', from);
        if (end == std::string::npos)
            end = report.size();
        size_t first = from, last = end;
        while (first < last && (report[first] == ' ' || report[first] == '\t' || report[first] == '\r'))
            ++first;
        while (last > first && (report[last - 1] == ' ' || report[last - 1] == '\t' || report[last - 1] == '\r'))
            --last;
        if (last > first) {
            std::string line = report.substr(first, last - first);
            // Only neighbours are merged, but empty lines never get into the list, so equal lines
            // with just blank ones between them count as repeats. The lines x, y, x stay three.
            if (!lines.empty() && lines.back() == line) {
                ++counts.back();
            } else {
                lines.push_back(std::move(line));
                counts.push_back(1);
            }
        }
        from = end + 1;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The limit counts merged lines: of 32, the first 30 are shown, followed by "... (2 more
        // lines in the log)".
        if (i == kBoxLineLimit) {
            text += "\n... (" + std::to_string(lines.size() - i) + " more lines in the log)";
            break;
        }
        if (i > 0)
            text += '\n';
        text += lines[i];
        if (counts[i] > 1)
            text += " (" + std::to_string(counts[i]) + " times)";
    }
    return text;
}

std::string Latin1ToUtf8(const char* text)
{
    std::string out;
    // The bytes are read as unsigned so that those from 0x80 up do not compare as negative. A null
    // text gives an empty string.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        if (*p < 0x80) {
            out += char(*p);
        } else {
            // Two bytes hold any Latin-1 character: 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (*p >> 6));
            out += char(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

SCRIPT_BOX_ANSWER ShowScriptMessageBox(const char* text, const char* caption, SCRIPT_BOX_KIND kind)
{
    SCRIPT_BOX_ANSWER answer = g_headless[kind];
    if (g_hook) {
        answer = g_hook(text, caption, kind);
        // The hook's answer is checked too; one without a button in this box becomes Cancel, which
        // both kinds have.
        if (!Offers(kind, answer))
            answer = SCRIPT_BOX_CANCEL;
    } else {
        qzLogPrint("%s: %s", Latin1ToUtf8(caption).c_str(), Latin1ToUtf8(text).c_str());
    }
    return answer;
}
