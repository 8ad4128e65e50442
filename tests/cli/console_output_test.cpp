/*
 * Checks that output written through an ostream reaches a console as UTF-16 text and a file or
 * pipe as unchanged bytes, and that the console's code pages are switched to UTF-8 and given back.
 * The stream feeds an OutputBuffer, which passes the data to the handle's writeText or writeBytes,
 * and a fake handle keeps what arrives. The buffer has to be destroyed before the final text is
 * compared, because an unfinished sequence may wait in it until then. On Windows a further test
 * uses real file and pipe handles.
 */
#include "cli/console_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#endif

namespace zr80::cli {
namespace {

// An output that records what is written to it, as a console (text) or as
// a file or pipe (bytes).
class FakeOutput : public OutputHandle {
  public:
    explicit FakeOutput(bool console) : console_(console) {}
    bool isConsole() override { return console_; }
    bool writeText(std::u16string_view text) override {
        texts.emplace_back(text);
        return !failing;
    }
    bool writeBytes(std::string_view b) override {
        bytes += b;
        ++byteWrites;
        return !failing;
    }
    std::u16string allText() const {
        std::u16string all;
        for (const std::u16string& t : texts)
            all += t;
        return all;
    }

    std::vector<std::u16string> texts;
    std::string bytes;
    // Counts calls, not bytes, so a test can tell output passed on at once from output held back.
    int byteWrites = 0;
    bool failing = false;

  private:
    bool console_;
};

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

TEST(ConsoleOutput, AConsoleGetsWholeCharactersAsUtf16) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        std::u16string shown;
    };
    // U+FFFD stands for the longest valid beginning of a character, not for a whole bad sequence.
    // E2 82 before an x gives one mark, since those two bytes could have become a character. C0
    // and AF can't start one, so the overlong slash gives two; A0 is not allowed behind ED, so the
    // surrogate gives three.
    for (const Case& c : std::vector<Case>{
             {"umlauts", {"Eingängen: ÄÖÜß\n"}, u"Eingängen: ÄÖÜß\n"},
             {"split in the middle of ä", {"Eing\xc3", "\xa4ngen"}, u"Eingängen"},
             {"byte by byte", {"\xe2", "\x82", "\xac", "\xc3", "\xa4"}, u"€ä"},
             {"four bytes, a surrogate pair", {"\xf0\x9f", "\x93", "\xa1!"}, u"\U0001F4E1!"},
             {"a stray byte", {"a\xff b"}, u"a\uFFFD b"},
             {"a sequence broken off", {"\xc3(", "\xe2\x82x"}, u"\uFFFD(\uFFFDx"},
             {"broken off across writes", {"\xc3", "x"}, u"\uFFFDx"},
             {"an overlong slash", {"\xc0\xaf"}, u"\uFFFD\uFFFD"},
             {"a surrogate", {"\xed\xa0\x80"}, u"\uFFFD\uFFFD\uFFFD"},
             {"beyond U+10FFFF", {"\xf4\x90\x80\x80"}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
             {"unfinished at the end", {"ab\xe2\x82"}, u"ab\uFFFD"},
         }) {
        SCOPED_TRACE(c.what);
        FakeOutput console(true);
        {
            // The inner block ends the buffer before the comparison below; its destruction turns a
            // pending E2 82 into U+FFFD.
            OutputBuffer buffer(console);
            std::ostream out(&buffer);
            for (const std::string& w : c.writes)
                out << w;
            EXPECT_TRUE(out.good());
        }
        EXPECT_EQ(console.allText(), c.shown);
        EXPECT_TRUE(console.bytes.empty());
        // A piece ending in 0xD800 to 0xDBFF would cut a pair: U+1F4E1 is D83D DCE1, and both
        // halves must come in one writeText. The ASSERT stands first because back() on an empty
        // string is undefined.
        for (const std::u16string& t : console.texts) {
            ASSERT_FALSE(t.empty());
            EXPECT_FALSE(isHighSurrogate(t.back())) << "a character split between writes";
        }
    }
}

TEST(ConsoleOutput, AFileOrPipeGetsTheBytesAsTheyAre) {
    FakeOutput pipe(false);
    {
        OutputBuffer buffer(pipe);
        std::ostream out(&buffer);
        out << "Eing\xc3"
            << "\xa4ngen\n"
            << '\xff' << 42;
    }
    // The literal is split because a hex escape takes in all hex digits that follow, here the 42
    // as well.
    EXPECT_EQ(pipe.bytes,
              "Eingängen\n\xff"
              "42");
    EXPECT_TRUE(pipe.texts.empty());
    // Every write goes out at once: nothing waits for the end of a line.
    EXPECT_EQ(pipe.byteWrites, 4);
}

TEST(ConsoleOutput, AWriteThatFailsFailsTheStream) {
    for (bool console : {true, false}) {
        FakeOutput output(console);
        output.failing = true;
        OutputBuffer buffer(output);
        std::ostream out(&buffer);
        out << "Eingängen";
        EXPECT_TRUE(out.bad()) << console;
        // clear() resets the stream's state, not the output, so the next write has to set badbit
        // afresh.
        out.clear();
        out << 'x';
        EXPECT_TRUE(out.bad()) << console;
    }
}

// Code pages that record what is set.
class FakeCodePages : public CodePages {
  public:
    FakeCodePages(unsigned out, unsigned in) : out_(out), in_(in) {}
    unsigned output() override { return out_; }
    unsigned input() override { return in_; }
    void setOutput(unsigned page) override {
        out_ = page;
        sets.push_back("out " + std::to_string(page));
    }
    void setInput(unsigned page) override {
        in_ = page;
        sets.push_back("in " + std::to_string(page));
    }
    std::vector<std::string> sets;

  private:
    unsigned out_;
    unsigned in_;
};

TEST(ConsoleCodePages, AreUtf8WhileTheProgramRunsAndGivenBackOnce) {
    // Two different pages show that output and input are not swapped when they are given back.
    FakeCodePages pages(850, 437);
    {
        Utf8CodePages utf8(pages);
        EXPECT_EQ(pages.output(), kUtf8CodePage);
        EXPECT_EQ(pages.input(), kUtf8CodePage);
        utf8.restore();
        EXPECT_EQ(pages.output(), 850u);
        EXPECT_EQ(pages.input(), 437u);
    }
    // The end after an early restore sets nothing again.
    EXPECT_EQ(pages.sets, (std::vector<std::string>{"out 65001", "in 65001", "out 850", "in 437"}));

    // Without a console there is nothing to set or give back.
    FakeCodePages none(0, 0);
    { Utf8CodePages utf8(none); }
    EXPECT_TRUE(none.sets.empty());
}

#ifdef _WIN32
TEST(ConsoleOutput, AFileAndAPipeOfWindowsAreNoConsoleAndGetTheBytes) {
    testing_support::TempDir temp;
    const std::wstring file = (temp.path() / L"out.txt").wstring();
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    {
        SystemOutputHandle handle(h);
        EXPECT_FALSE(handle.isConsole());
        OutputBuffer buffer(handle);
        std::ostream out(&buffer);
        out << "Eingängen\n";
        EXPECT_TRUE(out.good());
    }
    ::CloseHandle(h);
    // The file was created with share mode 0, so h has to be closed before it can be opened here.
    // Binary mode would show a line end changed to CR LF.
    std::ifstream in(temp.path() / L"out.txt", std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), "Eingängen\n");

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    EXPECT_FALSE(SystemOutputHandle(writeEnd).isConsole());
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    // GetStdHandle can return either value: the first on failure, null when the process has no
    // such handle.
    EXPECT_FALSE(SystemOutputHandle(INVALID_HANDLE_VALUE).isConsole());
    EXPECT_FALSE(SystemOutputHandle(nullptr).isConsole());
}
#endif

}  // namespace
}  // namespace zr80::cli
