// Script lists for the physics tests, written as scripts write them:
// "[ [0 0 90] 100 [ [0 0 -40] 50 ] ]", with numbers (integers without a
// point), quoted texts and nested lists.
#pragma once

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"

namespace script_list_text {

// The items up to the closing bracket; `at` points after the opening one.
inline std::unique_ptr<LIST> ParseItems(const char*& at)
{
    auto list = std::make_unique<LIST>();
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        if (*at == ']' || *at == '\0') {
            at += *at == ']';
            return list;
        }
        SCRIPT_VALUE item;
        if (*at == '[') {
            ++at;
            const std::unique_ptr<LIST> inner = ParseItems(at);
            item.SetList(inner.get());
        } else if (*at == '"') {
            const char* end = std::strchr(at + 1, '"');
            STRING text(std::string(at + 1, end).c_str());
            item.SetString(&text);
            at = end + 1;
        } else {
            char* end = nullptr;
            const std::string token(at, std::strcspn(at, " []"));
            if (token.find('.') == std::string::npos)
                item.SetInteger(int32_t(std::strtol(token.c_str(), &end, 10)));
            else
                item.SetFloat(std::strtof(token.c_str(), &end));
            at += token.size();
        }
        list->AddLast(item);
    }
}

// The list the text opens with.
inline std::unique_ptr<LIST> Parse(const std::string& text)
{
    const char* at = std::strchr(text.c_str(), '[');
    if (!at)
        return std::make_unique<LIST>();
    ++at;
    return ParseItems(at);
}

} // namespace script_list_text
