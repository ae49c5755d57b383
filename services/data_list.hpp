// The programs carry their machine code as lines of byte texts and read them
// one text after the other, as the language reads a list of data: split at
// commas, blanks around a text dropped.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace services {

class DataList {
  public:
    explicit DataList(std::span<const std::string_view> lines) : lines_(lines) {}
    bool has_next() const { return line_ < lines_.size(); }
    // "" once the list is used up.
    std::string_view next() {
        if (!has_next()) return {};
        const std::string_view l = lines_[line_];
        size_t end = l.find(',', pos_);
        if (end == std::string_view::npos) end = l.size();
        std::string_view text = l.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (pos_ > l.size()) {
            ++line_;
            pos_ = 0;
        }
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return text;
    }

  private:
    std::span<const std::string_view> lines_;
    size_t line_ = 0;
    size_t pos_ = 0;
};

} // namespace services
