#include "platform/win32/arguments.h"

#include <windows.h>

#include <cwchar>

namespace {

// The argument in the code page with these flags; empty when the conversion fails.
std::string convert(const wchar_t* argument, int units, UINT codePage, DWORD flags, BOOL* usedDefault) {
    int bytes = WideCharToMultiByte(codePage, flags, argument, units, nullptr, 0, nullptr, usedDefault);
    if (bytes <= 0) return {};
    std::string text(static_cast<size_t>(bytes), '\0');
    bytes = WideCharToMultiByte(codePage, flags, argument, units, text.data(), bytes, nullptr, usedDefault);
    if (bytes <= 0) return {};
    text.resize(static_cast<size_t>(bytes));
    return text;
}

}  // namespace

AnsiArgument toAnsiCodePage(const wchar_t* argument, unsigned codePage) {
    int units = static_cast<int>(wcslen(argument));
    if (units == 0) return {"", true};
    // For UTF-8 the system takes neither the best-fit flags nor the used-default flag; what it
    // cannot spell is an unpaired surrogate, for which WC_ERR_INVALID_CHARS fails the conversion.
    bool utf8 = codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    std::string text = convert(argument, units, codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                               utf8 ? nullptr : &usedDefault);
    bool exact = !text.empty() && !usedDefault;
    // For the message: the characters that could be kept, the default character (U+FFFD in
    // UTF-8) for the rest.
    if (text.empty()) text = convert(argument, units, codePage, 0, nullptr);
    return {text, exact};
}

AnsiArguments::AnsiArguments(int argc, const wchar_t* const* argv) {
    UINT codePage = GetACP();
    for (int i = 0; i < argc; ++i) {
        AnsiArgument argument = toAnsiCodePage(argv[i], codePage);
        if (i > 0 && !argument.exact && firstInexact_ == 0) firstInexact_ = i;
        texts_.push_back(std::move(argument.text));
    }
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);  // argv[argc], as the C runtime leaves it
}
