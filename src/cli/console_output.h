#pragma once

// zr80ctl's output on a Windows console. The program's texts are UTF-8. A
// console shows the bytes written to it in its code page, which garbles
// every umlaut ("EingÃ¤ngen") unless that is UTF-8, and the code page
// belongs to the console, which the shell keeps using after the program.
// So text for a console goes to it as UTF-16 (WriteConsoleW); into a file or
// a pipe the bytes go as they are.

#include <streambuf>
#include <string>
#include <string_view>

namespace zr80::cli {

// One of the program's standard outputs.
class OutputHandle {
  public:
    virtual ~OutputHandle() = default;
    // Whether it is a console, which takes text rather than bytes.
    virtual bool isConsole() = 0;
    // Writes all of `text` to the console; false when that failed.
    virtual bool writeText(std::u16string_view text) = 0;
    // Writes all of `bytes` to the file or pipe; false when that failed.
    virtual bool writeBytes(std::string_view bytes) = 0;
};

// The UTF-16 of the UTF-8 in `pending` and then `bytes`. The bytes of a
// character that the end of `bytes` cuts off are kept in `pending` for the
// next call; whatever is no UTF-8 (a stray byte, a sequence broken off, an
// overlong form, a surrogate) becomes one U+FFFD per broken part.
std::u16string utf16FromUtf8(std::string_view bytes, std::string& pending);

// A stream buffer over an OutputHandle: to a console as UTF-16, with no
// character ever split between two writes; elsewhere the bytes unchanged.
// Nothing waits in it for a newline, so that what was printed before an
// interruption is out.
class OutputBuffer : public std::streambuf {
  public:
    // Asks the handle once whether it is a console.
    explicit OutputBuffer(OutputHandle& handle);
    // A character left unfinished shows as U+FFFD.
    ~OutputBuffer() override;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

  private:
    bool write(std::string_view bytes);

    OutputHandle& handle_;
    const bool console_;
    std::string pending_;
};

// The code pages of the program's console.
class CodePages {
  public:
    virtual ~CodePages() = default;
    virtual unsigned output() = 0;  // 0: there is no console
    virtual unsigned input() = 0;   // 0: there is no console
    virtual void setOutput(unsigned page) = 0;
    virtual void setInput(unsigned page) = 0;
};

inline constexpr unsigned kUtf8CodePage = 65001;

// The console's code pages UTF-8 while this lives (for the bytes that
// others show in it meanwhile, a pipe into `more`), and what they were
// before afterwards. Without a console it changes nothing.
class Utf8CodePages {
  public:
    explicit Utf8CodePages(CodePages& pages);
    ~Utf8CodePages();
    Utf8CodePages(const Utf8CodePages&) = delete;
    Utf8CodePages& operator=(const Utf8CodePages&) = delete;

    // Gives the console its code pages back, once.
    void restore();

    unsigned previousOutput() const { return output_; }
    unsigned previousInput() const { return input_; }

  private:
    CodePages& pages_;
    const unsigned output_;
    const unsigned input_;
    bool restored_ = false;
};

#ifdef _WIN32
// A standard handle of Windows (a HANDLE) as an OutputHandle: a console
// when GetConsoleMode takes it.
class SystemOutputHandle : public OutputHandle {
  public:
    explicit SystemOutputHandle(void* handle) : handle_(handle) {}
    bool isConsole() override;
    bool writeText(std::u16string_view text) override;
    bool writeBytes(std::string_view bytes) override;

  private:
    void* handle_;
};

// The code pages of this process's console (GetConsoleOutputCP, ...).
class SystemCodePages : public CodePages {
  public:
    unsigned output() override;
    unsigned input() override;
    void setOutput(unsigned page) override;
    void setInput(unsigned page) override;
};

// std::cout and std::cerr through OutputBuffers on the standard handles,
// the console's code pages UTF-8, while this lives. The code pages come
// back when it ends, and also when a console event (Ctrl+C, Ctrl+Break,
// the window closed) ends the program before: unless a handler installed
// later takes the event (StopSignals), which lets the program end itself.
class ConsoleStreams {
  public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

  private:
    SystemCodePages pages_;
    Utf8CodePages utf8_;
    SystemOutputHandle outHandle_;
    SystemOutputHandle errHandle_;
    OutputBuffer out_;
    OutputBuffer err_;
    std::streambuf* previousOut_;
    std::streambuf* previousErr_;
};
#endif

}  // namespace zr80::cli
