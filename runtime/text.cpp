// text.cpp - the text operations and the name list.
//
// Faithful: texts are byte strings of at most 32767 bytes. The operations check their arguments
// before they build anything, so a bad argument gives its run-time error whether or not
// memory would have been there for the result; a lack of memory gives error 14 for texts
// (the scope of text_build.h) and error 7 for the name list (every other allocation).
#include "runtime/messages.h"
#include "runtime/runtime.h"
#include "runtime/service.h"
#include "runtime/text_build.h"

namespace runtime {

namespace {

constexpr char kBlank = ' ';

char UpperLetter(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

}  // namespace

// ============================================================================================
// Texts
// ============================================================================================

[[gnu::noinline]] Text Join(const Text& left, const Text& right) {
    RUNTIME_SERVICE_ENTRY();
    if (left.size() + right.size() > kMaxTextLength) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
    }
    return text::BuildText([&] {
        Text joined;
        joined.reserve(left.size() + right.size());
        joined.append(left);
        joined.append(right);
        return joined;
    });
}

[[gnu::noinline]] Text Mid(const Text& text, int start, int length) {
    RUNTIME_SERVICE_ENTRY();
    if (start < 1 || length < 0) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
    }
    const size_t first = static_cast<size_t>(start) - 1;
    if (first >= text.size()) {
        return Text();
    }
    return text::BuildText([&] { return text.substr(first, static_cast<size_t>(length)); });
}

[[gnu::noinline]] Text Upper(const Text& text) {
    RUNTIME_SERVICE_ENTRY();
    return text::BuildText([&] {
        Text upper(text);
        for (char& ch : upper) {
            ch = UpperLetter(ch);
        }
        return upper;
    });
}

[[gnu::noinline]] Text TrimRight(const Text& text) {
    RUNTIME_SERVICE_ENTRY();
    size_t length = text.size();
    while (length > 0 && text[length - 1] == kBlank) {
        --length;
    }
    return text::BuildText([&] { return text.substr(0, length); });
}

[[gnu::noinline]] Text Blanks(int count) {
    RUNTIME_SERVICE_ENTRY();
    if (count < 0 || static_cast<size_t>(count) > kMaxTextLength) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
    }
    return text::BuildText([&] { return Text(static_cast<size_t>(count), kBlank); });
}

// ============================================================================================
// Name list
// ============================================================================================

[[gnu::noinline]] std::vector<Text> MakeNameList(int32_t count) {
    RUNTIME_SERVICE_ENTRY();
    if (count < 0 || count > kMaxNameCount) {
        RaiseError(ErrorNumber::kSubscriptOutOfRange);
    }
    // No memory for it is "Out of memory", the error of every allocation outside a text.
    return std::vector<Text>(static_cast<size_t>(count) + 1);
}

}  // namespace runtime
