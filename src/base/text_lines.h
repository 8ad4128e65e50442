#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zr80 {

// The lines of a file one after the other, so that a reader needs no list of
// all of them: a file of 16 MiB of line ends would otherwise be 16 million
// entries of 16 bytes each. Over a text the lines are cut as splitLines()
// cuts them: a line ends at CR LF, LF or CR, the end is not kept, and a text
// that ends with a line end has no empty line after it. Over a list of lines
// they come as they are.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    explicit LineCursor(std::span<const std::string_view> lines) : list_(lines), fromList_(true) {}

    // The next line into `line`; false, and `line` as it was, at the end.
    bool next(std::string_view& line) {
        if (fromList_) {
            if (count_ == list_.size()) return false;
            line = list_[count_++];
            return true;
        }
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) {
            line = text_.substr(pos_);
            pos_ = text_.size();
        } else {
            line = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        }
        ++count_;
        return true;
    }

    // How many lines next() has given: the 1-based number of the last one.
    std::size_t count() const { return count_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::span<const std::string_view> list_;
    bool fromList_ = false;
    std::size_t count_ = 0;
};

}  // namespace zr80
