#pragma once

// A text in which %-tokens are replaced pass after pass. It keeps the positions of its "%" characters, so a
// pass for a token that is not there costs a look at those positions only, not a search of the whole text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

class TokenText {
public:
    /// Takes the text and notes where its "%" characters stand.
    explicit TokenText(std::string text);

    /// Replaces every occurrence of token, scanning from the start, exactly as a plain replace-all would;
    /// inserted text is not scanned again by this pass but is by later ones. The token must be "%" followed
    /// by characters other than "%".
    void Replace(std::string_view token, std::string_view value);

    /// Whether the text holds token.
    bool Holds(std::string_view token) const;

    const std::string& Text() const { return text_; }

    /// Gives up the text.
    std::string Take() { return std::move(text_); }

private:
    bool MatchesAt(std::size_t position, std::string_view token) const;

    std::string text_;
    std::vector<std::size_t> percents_; // positions of every "%" in text_, increasing
    std::string scratch_;
    std::vector<std::size_t> scratchPercents_;
};

} // namespace kestrelite
