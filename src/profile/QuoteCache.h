#pragma once

// The selected quote list held in memory, so that a capture or a refresh draws its quote without touching the
// disk. The list is read when it is chosen (Load) and again when it may have changed (Reload, where a slow disk
// may keep it waiting: the worker); Draw runs on the thread that relays. Any of them may run while another does.

#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kestrelite {

class QuoteCache {
public:
    /// Holds the quotes of the quote list file at path from now on (see ReadQuotes): none when the file is
    /// missing or unreadable.
    void Load(const std::string& path);

    /// Reads the list last given to Load again. When Load was given another list meanwhile, what this read is
    /// dropped: the quotes held are always those of the chosen list.
    void Reload();

    /// One of the held quotes, each equally likely, drawn with generator; empty text when none is held.
    std::string Draw(std::mt19937& generator) const;

private:
    void Read(const std::string& path);

    mutable std::mutex mutex_;
    std::string path_;
    std::vector<std::string> quotes_;
};

} // namespace kestrelite
