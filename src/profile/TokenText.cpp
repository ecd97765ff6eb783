#include "profile/TokenText.h"

#include <cstring>

namespace kestrelite {
namespace {

void NotePercents(std::string_view text, std::size_t base, std::vector<std::size_t>& percents) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, '%', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
            return;
        }
        const char* percent = static_cast<const char*>(found);
        percents.push_back(base + static_cast<std::size_t>(percent - begin));
        at = percent + 1;
    }
}

} // namespace

TokenText::TokenText(std::string text) : text_(std::move(text)) {
    NotePercents(text_, 0, percents_);
}

bool TokenText::MatchesAt(std::size_t position, std::string_view token) const {
    if (text_.size() - position < token.size()) {
        return false;
    }
    // Tokens are a few bytes long: comparing in place beats a call to memcmp, and most fail at once.
    for (std::size_t k = 1; k < token.size(); ++k) {
        if (text_[position + k] != token[k]) {
            return false;
        }
    }
    return true;
}

bool TokenText::Holds(std::string_view token) const {
    for (const std::size_t position : percents_) {
        if (MatchesAt(position, token)) {
            return true;
        }
    }
    return false;
}

void TokenText::Replace(std::string_view token, std::string_view value) {
    std::size_t first = 0;
    while (first < percents_.size() && !MatchesAt(percents_[first], token)) {
        ++first;
    }
    if (first == percents_.size()) {
        return;
    }
    // Everything before the first match keeps its place.
    scratch_.reserve(text_.size() + 4 * value.size());
    scratchPercents_.reserve(percents_.size() + 8);
    scratch_.assign(text_, 0, percents_[first]);
    scratchPercents_.assign(percents_.begin(), percents_.begin() + static_cast<std::ptrdiff_t>(first));
    std::size_t start = percents_[first]; // first byte of text_ not yet copied
    for (std::size_t i = first; i < percents_.size(); ++i) {
        const std::size_t position = percents_[i];
        // A token holds a single "%", so no other "%" stands inside a match; the test only guards that.
        if (position < start) {
            continue;
        }
        if (!MatchesAt(position, token)) {
            // Its segment is copied from start to the end of scratch_ at the next match or at the end.
            scratchPercents_.push_back(position - start + scratch_.size());
            continue;
        }
        scratch_.append(text_, start, position - start);
        NotePercents(value, scratch_.size(), scratchPercents_);
        scratch_.append(value);
        start = position + token.size();
    }
    scratch_.append(text_, start, std::string::npos);
    text_.swap(scratch_);
    percents_.swap(scratchPercents_);
}

} // namespace kestrelite
