#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/socket/HostsTable.h"

namespace kestrelite {

/// The system's hosts file as a table, read again only when it changes: its size, modification time or file (a
/// new file moved in by name) differ from the last read. A file that is missing or cannot be read is an empty
/// table.
class HostsFile {
public:
    /// The most bytes read; a larger file counts as empty (lists that block whole domains stay far below).
    static constexpr std::size_t MaxBytes = 64 << 20;

    explicit HostsFile(std::filesystem::path path = "/etc/hosts");

    /// The table as the file stands now.
    const HostsTable& Current();

private:
    struct Signature {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Signature&) const = default;
    };

    std::filesystem::path path_;
    Signature read_{};
    bool everRead_ = false;
    HostsTable table_;
};

} // namespace kestrelite
