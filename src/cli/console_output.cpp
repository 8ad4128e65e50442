#include "cli/console_output.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#endif

namespace zr80::cli {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void appendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view bytes, std::string& pending) {
    std::string joined;
    std::string_view in = bytes;
    if (!pending.empty()) {
        joined = pending;
        joined += bytes;
        in = joined;
    }
    std::string rest;
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // How many bytes follow the lead, and the range the first of them
        // must lie in: that rules out overlong forms, surrogates and what
        // lies beyond U+10FFFF.
        std::size_t follow = 0;
        char32_t c = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            c = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            c = lead & 0x0Fu;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            c = lead & 0x07u;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= follow && i + k < in.size(); ++k) {
            const auto b = static_cast<unsigned char>(in[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
            c = (c << 6) | (b & 0x3Fu);
        }
        if (k > follow) {
            appendCodePoint(out, c);
        } else if (i + k == in.size()) {
            // Cut off by the end of this write: the next one completes it.
            rest = in.substr(i);
        } else {
            out += kReplacement;
        }
        i += k;
    }
    pending = std::move(rest);
    return out;
}

OutputBuffer::OutputBuffer(OutputHandle& handle) : handle_(handle), console_(handle.isConsole()) {}

OutputBuffer::~OutputBuffer() {
    if (console_ && !pending_.empty()) handle_.writeText(std::u16string_view(&kReplacement, 1));
}

bool OutputBuffer::write(std::string_view bytes) {
    if (!console_) return handle_.writeBytes(bytes);
    const std::u16string text = utf16FromUtf8(bytes, pending_);
    return text.empty() || handle_.writeText(text);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return write(std::string_view(&byte, 1)) ? c : traits_type::eof();
}

std::streamsize OutputBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    return write(std::string_view(s, static_cast<std::size_t>(n))) ? n : 0;
}

Utf8CodePages::Utf8CodePages(CodePages& pages)
    : pages_(pages), output_(pages.output()), input_(pages.input()) {
    if (output_ != 0) pages_.setOutput(kUtf8CodePage);
    if (input_ != 0) pages_.setInput(kUtf8CodePage);
}

Utf8CodePages::~Utf8CodePages() {
    restore();
}

void Utf8CodePages::restore() {
    if (restored_) return;
    restored_ = true;
    if (output_ != 0) pages_.setOutput(output_);
    if (input_ != 0) pages_.setInput(input_);
}

#ifdef _WIN32
namespace {

// What the console's code pages were, for the handler of console events,
// which Windows calls in a thread of its own and which reaches nothing but
// static storage; 0 while nothing is to be given back.
std::atomic<unsigned> savedOutput{0};
std::atomic<unsigned> savedInput{0};

// Registered before any other handler of the program, so it is asked last:
// only when nobody took the event and Windows ends the program next.
BOOL WINAPI restoreCodePages(DWORD) {
    if (const unsigned page = savedOutput.exchange(0)) ::SetConsoleOutputCP(page);
    if (const unsigned page = savedInput.exchange(0)) ::SetConsoleCP(page);
    return FALSE;
}

}  // namespace

bool SystemOutputHandle::isConsole() {
    DWORD mode = 0;
    return handle_ && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode) != 0;
}

bool SystemOutputHandle::writeText(std::u16string_view text) {
    // In pieces the console takes at once, never between the two halves of
    // a surrogate pair.
    constexpr std::size_t kPiece = 8192;
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kPiece);
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!::WriteConsoleW(handle_, text.data(), static_cast<DWORD>(n), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
}

bool SystemOutputHandle::writeBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(handle_, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

unsigned SystemCodePages::output() {
    return ::GetConsoleOutputCP();
}

unsigned SystemCodePages::input() {
    return ::GetConsoleCP();
}

void SystemCodePages::setOutput(unsigned page) {
    ::SetConsoleOutputCP(page);
}

void SystemCodePages::setInput(unsigned page) {
    ::SetConsoleCP(page);
}

ConsoleStreams::ConsoleStreams()
    : utf8_(pages_),
      outHandle_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      errHandle_(::GetStdHandle(STD_ERROR_HANDLE)),
      out_(outHandle_),
      err_(errHandle_),
      previousOut_(std::cout.rdbuf(&out_)),
      previousErr_(std::cerr.rdbuf(&err_)) {
    savedOutput.store(utf8_.previousOutput());
    savedInput.store(utf8_.previousInput());
    ::SetConsoleCtrlHandler(restoreCodePages, TRUE);
}

ConsoleStreams::~ConsoleStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(previousOut_);
    std::cerr.rdbuf(previousErr_);
    ::SetConsoleCtrlHandler(restoreCodePages, FALSE);
    savedOutput.store(0);
    savedInput.store(0);
}
#endif

}  // namespace zr80::cli
