/*
 * Holds the chosen list's path and quotes under one mutex. The file itself is read with the lock
 * released, so Draw never waits on the disk. A read's result is kept only if its path is still the
 * chosen one.
 */
#include "profile/QuoteCache.h"

#include <utility>

#include "profile/QuoteList.h"

namespace kestrelite {

void QuoteCache::Load(const std::string& path) {
    {
        const std::lock_guard lock(mutex_);
        path_ = path;
    }
    Read(path);
}

void QuoteCache::Reload() {
    std::unique_lock lock(mutex_);
    const std::string path = path_;
    lock.unlock();
    Read(path);
}

void QuoteCache::Read(const std::string& path) {
    std::vector<std::string> quotes = ReadQuotes(path);
    const std::lock_guard lock(mutex_);
    if (path == path_) {
        quotes_ = std::move(quotes);
    }
}

std::string QuoteCache::Draw(std::mt19937& generator) const {
    const std::lock_guard lock(mutex_);
    // The empty case must return here, because quotes_.size() - 1 would wrap around for an empty
    // list.
    if (quotes_.empty()) {
        return {};
    }
    std::uniform_int_distribution<std::size_t> pick(0, quotes_.size() - 1);
    return quotes_[pick(generator)];
}

} // namespace kestrelite
