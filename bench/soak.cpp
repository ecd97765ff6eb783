// soak: many concurrent SOCKS4 clients through the running kestrelite program for a long time.
//
//   soak PROGRAM [CLIENTS [SECONDS]]      (defaults: 200 clients, 600 seconds)
//
// PROGRAM is the kestrelite executable. soak copies it into a temporary program folder of its own with a
// settings.pro whose seventh line is a free port, starts it there with a temporary HOME, and serves two kinds of
// destination itself on one loopback address 127.x.y.z: a FLAP server on port 5190 and a raw echo server on
// another port. Each client loops until the time is up: connect, SOCKS4 CONNECT to one of the two, a random number
// of rounds (FLAP: batches of data frames and set-user-info requests that the proxy captures and rewrites; raw:
// blocks of bytes echoed back), disconnect. Every byte is checked on arrival against what was sent: the servers
// check each frame's content, its number in the client's stream and the proxy's renumbering; the clients check
// every reply the same way. The program's RSS is printed at the start, every minute and at the end. Every
// address is in 127.0.0.0/8, every socket has time-outs, every loop ends by itself, and an alarm ends the run.
// Exit status 0 when nothing was lost, reordered, duplicated or changed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bounds every send and receive on every socket here, so a stalled peer ends a loop with a failed
// read or write instead of a hang.
constexpr int IoTimeoutSeconds = 30;
// Servers tries random loopback addresses until this port binds on one of them.
constexpr std::uint16_t FlapPort = 5190;

// Every figure the run reports; the error counters must end at zero.
struct Figures {
    // Counts of work done, updated from every client and server thread at once, so each one is
    // atomic.
    std::atomic<std::uint64_t> connections{0}, flapConnections{0}, rawConnections{0};
    std::atomic<std::uint64_t> framesSent{0}, framesCheckedAtServer{0}, repliesChecked{0};
    std::atomic<std::uint64_t> capturesSent{0}, capturesChecked{0}, resends{0};
    std::atomic<std::uint64_t> rawBytesSent{0}, rawBytesChecked{0}, flapBytesSent{0};
    // errors
    std::atomic<std::uint64_t> connectFailures{0}, handshakeFailures{0}, contentErrors{0}, orderErrors{0};
    std::atomic<std::uint64_t> sequenceErrors{0}, shortReads{0}, profileErrors{0}, sendFailures{0};

    // Covers only the error counters. main also requires the sent and checked counts to balance.
    std::uint64_t Errors() const {
        return connectFailures + handshakeFailures + contentErrors + orderErrors + sequenceErrors + shortReads +
               profileErrors + sendFailures;
    }
};

// Shared by every thread for the whole run and read by main for the minute lines and the final
// report.
Figures figures;
std::mutex printMutex;

// Takes printMutex so lines from different threads never mix, and flushes so each line shows at
// once even when stdout is a file or pipe.
void Say(const std::string& line) {
    std::lock_guard lock(printMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Pseudo-random bytes that both ends can compute: message k of connection c always has the same content.
std::string Pattern(std::uint64_t seed, std::size_t size) {
    std::string out(size, '\0');
    // The seed is spread by an odd multiplier. The +1 makes seed 0 start at 1, since xorshift
    // would keep a zero state at zero for ever.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < size; ++i) {
        // One xorshift64 step (shifts 13, 7, 17) per byte. Bits 24 to 31 of the state become the
        // byte.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

// Reads four bytes at at, most significant first. The caller must make sure at + 4 is within s.
std::uint32_t U32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3]));
}

std::uint16_t U16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) << 8 | static_cast<std::uint8_t>(s[at + 1]));
}

// Appends v most significant byte first, the order U32 reads back.
void PutU32(std::string& out, std::uint32_t v) {
    for (const int shift : {24, 16, 8, 0}) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void PutU16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

// A FLAP frame: '*', channel 2, a 16-bit sequence number, a 16-bit data length, then the data.
// Sequence 5 with 3 data bytes gives 2A 02 00 05 00 03 and then the data.
std::string Frame(std::uint16_t seq, std::string_view data) {
    std::string out = "*\x02";
    PutU16(out, seq);
    PutU16(out, static_cast<std::uint16_t>(data.size()));
    out.append(data);
    return out;
}

// Type, length and value, each number two bytes with the high byte first.
std::string Tlv(std::uint16_t type, std::string_view value) {
    std::string out;
    PutU16(out, type);
    PutU16(out, static_cast<std::uint16_t>(value.size()));
    out.append(value);
    return out;
}

// The profile text of capture k on connection c: plain text, so the rewritten one must be the same.
std::string ProfileText(std::uint32_t c, std::uint32_t k) {
    // For c = 7 and k = 3 this gives "soak profile c7 n3 ppp". The k % 300 p's make the lengths
    // vary between captures.
    return "soak profile c" + std::to_string(c) + " n" + std::to_string(k) + " " + std::string(k % 300, 'p');
}

// Counts a read that ended early and says why (the first few only): the peer closed, a time-out, or an error.
void ShortRead(const std::string& where, std::uint32_t connection, ssize_t result, int error) {
    // Every short read is counted, but only the first 20 are printed. A result of 0 means the peer
    // closed; otherwise error holds errno, which covers time-outs.
    if (++figures.shortReads <= 20) {
        const std::string cause = result == 0 ? "closed by the peer" : std::string(std::strerror(error));
        Say("short read: " + where + ", connection " + std::to_string(connection) + ": " + cause);
    }
}

// Besides the time-outs, TCP_NODELAY sends small frames without waiting to join them with later
// ones.
void SetTimeouts(int fd) {
    timeval tv{IoTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into a failed send instead of
// SIGPIPE. A zero or negative result, including a time-out, returns false.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Resizes out to size first. It returns false when the peer closes, an error occurs or the
// time-out passes, and out then holds only part of the bytes.
bool ReadExact(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, out.data() + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

sockaddr_in Address(const std::string& host, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    return a;
}

// Port 0 lets the kernel choose the port. SO_REUSEADDR lets a port still in TIME_WAIT be bound
// again. The backlog of 512 absorbs many clients connecting at once. Returns -1 when bind or
// listen fails.
int Listen(const std::string& host, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = Address(host, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 512) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Gives the port the kernel actually bound, which is how a listener on port 0 learns its number.
std::uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// One server connection of either kind; it ends when the client closes or a read times out.
void ServeRaw(int fd) {
    // Echoes each chunk in full before reading the next, so bytes come back in the order they
    // arrived. The loop ends on close, time-out or a failed send.
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !SendAll(fd, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            break;
        }
    }
    close(fd);
}

// Checks one set-user-info request as the proxy rewrote it; returns the capture number it carries, or -1.
std::int64_t CaptureNumber(std::string_view snac, std::uint32_t connection) {
    // bytes 1-10: family 2, subtype 4, flags, request id; then TLVs. The program's own TLV 1 (the client's has
    // no quotes) shows that the request was captured and rebuilt, not passed on.
    const std::string rebuilt = std::string("\x00\x01\x00\x21", 4) + "text/x-aolrtf; charset=\"us-ascii\"";
    // The caller must pass at least 10 bytes, since compare throws when its start lies past the
    // end.
    if (snac.compare(10, rebuilt.size(), rebuilt) != 0) {
        return -1;
    }
    // Walks the TLVs from byte 10, so TLV 1 is read again, and stops when fewer than 4 bytes
    // remain. A length that runs past the end rejects the request.
    std::size_t at = 10;
    while (snac.size() - at >= 4) {
        const std::uint16_t type = U16(snac, at);
        const std::uint16_t length = U16(snac, at + 2);
        if (snac.size() - at - 4 < length) {
            return -1;
        }
        // Only TLV 2 decides the result. The text must start with this connection's prefix, and
        // the whole text is rebuilt from the parsed number and compared. With "soak profile c7 n3
        // ppp", k is 3 and ProfileText(7, 3) must match byte for byte.
        if (type == 2) {
            const std::string_view profile = snac.substr(at + 4, length);
            const std::string prefix = "soak profile c" + std::to_string(connection) + " n";
            if (!profile.starts_with(prefix)) {
                return -1;
            }
            // Up to ten characters follow the "n". strtoul stops at the first non-digit, so "3
            // ppp" gives 3.
            const std::string digits(profile.substr(prefix.size(), 10));
            const auto k = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
            return profile == ProfileText(connection, k) ? static_cast<std::int64_t>(k) : -1;
        }
        at += 4 + length;
    }
    // A request without TLV 2 is not a valid capture.
    return -1;
}

void ServeFlap(int fd) {
    std::string header;
    std::string data;
    // -1 means no frame has arrived yet, so the first sequence number is taken as it comes.
    std::int64_t lastSeq = -1;
    std::uint32_t expected = 0; // the next message number of the client's stream
    std::int64_t lastCapture = -1;
    // Replies are numbered upward from 100. The uint16 counter wraps, and the client's check casts
    // the same way.
    std::uint16_t replySeq = 100;
    while (ReadExact(fd, header, 6)) {
        if (header[0] != '*' || header[1] != 2) {
            ++figures.contentErrors;
            break;
        }
        const std::uint16_t seq = U16(header, 2);
        // The client gives each frame a random sequence number, so only the proxy's renumbering
        // makes these consecutive. The cast lets 65535 be followed by 0. A gap is counted, but
        // reading goes on.
        if (lastSeq >= 0 && seq != static_cast<std::uint16_t>(lastSeq + 1)) {
            ++figures.sequenceErrors;
        }
        lastSeq = seq;
        if (!ReadExact(fd, data, U16(header, 4))) {
            ++figures.shortReads;
            break;
        }
        std::string reply;
        // The first four data bytes, family 2 and subtype 4, mark a set-user-info request.
        // Anything else is treated as a data frame.
        if (data.size() >= 10 && data.compare(0, 4, std::string("\x00\x02\x00\x04", 4)) == 0) {
            // A set-user-info request: the rewritten profile of capture "expected", or a re-send of the last one.
            std::uint32_t connection = 0;
            const std::string_view snac(data);
            const std::string_view mark = "soak profile c";
            // The frame carries its connection number only inside the profile text. Without the
            // mark, connection stays 0 and CaptureNumber rejects the request.
            if (const std::size_t at = snac.find(mark); at != std::string_view::npos) {
                const std::string digits(snac.substr(at + mark.size(), 10));
                connection = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
            }
            const std::int64_t k = CaptureNumber(snac, connection);
            if (k < 0) {
                ++figures.profileErrors;
                break;
            }
            // A second copy of the capture just accepted, with nothing newer accepted since. It is
            // counted and gets no reply, and expected does not move, because the client waits for
            // one reply per message it sent.
            if (k == lastCapture && static_cast<std::uint32_t>(k) + 1 == expected) {
                ++figures.resends;
                continue;
            }
            // Any other capture number means a lost or reordered message, and the connection is
            // dropped.
            if (static_cast<std::uint32_t>(k) != expected) {
                ++figures.orderErrors;
                break;
            }
            lastCapture = k;
            ++figures.capturesChecked;
            // The same bytes the client built for this capture: number, connection, "captured".
            PutU32(reply, expected);
            PutU32(reply, connection);
            reply += "captured";
        } else {
            // A data frame: message number, connection number, then the pattern of both.
            if (data.size() < 8) {
                ++figures.contentErrors;
                break;
            }
            const std::uint32_t k = U32(data, 0);
            const std::uint32_t connection = U32(data, 4);
            if (k != expected) {
                ++figures.orderErrors;
                break;
            }
            // Seeded exactly as the client seeds it: connection times 1000003 plus the message
            // number.
            if (data.compare(8, std::string::npos, Pattern(connection * 1000003ULL + k, data.size() - 8)) != 0) {
                ++figures.contentErrors;
                break;
            }
            ++figures.framesCheckedAtServer;
            reply = data;
        }
        // Captures and data frames share one numbering, as the client's k counts both.
        ++expected;
        if (!SendAll(fd, Frame(replySeq++, reply))) {
            break;
        }
    }
    close(fd);
}

// Picks a random 127.a.b.c (a from 1 to 254, b from 0 to 255, c from 1 to 254), trying up to 50
// addresses until port 5190 binds. The raw echo listener then takes a kernel-chosen port on the
// same address.
class Servers {
public:
    Servers() {
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 50 && flap_ < 0; ++attempt) {
            host_ = "127." + std::to_string(1 + random() % 254) + "." + std::to_string(random() % 256) + "." +
                    std::to_string(1 + random() % 254);
            flap_ = Listen(host_, FlapPort);
        }
        raw_ = flap_ >= 0 ? Listen(host_, 0) : -1;
    }
    // Stop can run twice: after the first call the thread list is empty and both descriptors are
    // -1.
    ~Servers() { Stop(); }

    bool Ok() const { return flap_ >= 0 && raw_ >= 0; }
    const std::string& Host() const { return host_; }
    // Asks the kernel each time. After Stop, getsockname fails on -1 and this gives 0.
    std::uint16_t RawPort() const { return LocalPort(raw_); }

    void Start() {
        accepters_.emplace_back([this] { Accept(flap_, ServeFlap); });
        accepters_.emplace_back([this] { Accept(raw_, ServeRaw); });
    }

    // Stops accepting and waits (bounded) for the connections still served to end.
    void Stop() {
        // The accepters check stop_ at least every 200 ms, so the joins finish quickly. The
        // listeners are closed only after the joins, so no thread polls a closed descriptor.
        // Serving threads are detached, so active_ is polled for up to 60 s, which is enough for
        // them to end by a client close or the 30 s time-out.
        stop_ = true;
        for (std::thread& t : accepters_) {
            t.join();
        }
        accepters_.clear();
        for (int fd : {flap_, raw_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        flap_ = raw_ = -1;
        const auto until = Clock::now() + 60s;
        while (active_ > 0 && Clock::now() < until) {
            std::this_thread::sleep_for(50ms);
        }
    }

private:
    // The 200 ms poll lets the loop see stop_ without a connection arriving. active_ goes up
    // before the serving thread starts, so Stop cannot see zero while a connection is still being
    // handed over.
    void Accept(int listener, void (*serve)(int)) {
        while (!stop_) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) {
                continue;
            }
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            SetTimeouts(fd);
            ++active_;
            std::thread([this, fd, serve] {
                serve(fd);
                --active_;
            }).detach();
        }
    }

    std::string host_;
    int flap_ = -1;
    int raw_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> active_{0};
    std::vector<std::thread> accepters_;
};

// Opens a blocking socket to the proxy with the time-outs set, or returns -1 when the connection
// is refused.
int ConnectTo(std::uint16_t proxyPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SetTimeouts(fd);
    const sockaddr_in a = Address("127.0.0.1", proxyPort);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// SOCKS4 CONNECT to host:port; true when the proxy granted it.
bool Handshake(int fd, const std::string& host, std::uint16_t port) {
    // Version 4, CONNECT, the port, the four address bytes from inet_pton in network order, then
    // user id "soak" with its zero byte. The grant must start 00 5A and repeat bytes 2 to 7 of the
    // request, the port and the address.
    std::string request = "\x04\x01";
    PutU16(request, port);
    in_addr address{};
    inet_pton(AF_INET, host.c_str(), &address);
    request.append(reinterpret_cast<const char*>(&address), 4);
    request += std::string("soak\0", 5);
    std::string reply;
    return SendAll(fd, request) && ReadExact(fd, reply, 8) && reply.compare(0, 2, std::string("\x00\x5A", 2)) == 0 &&
           reply.compare(2, 6, request, 2, 6) == 0;
}

// Sends bytes in one to three pieces, so the proxy's frame cutter meets split and joined frames.
bool SendInPieces(int fd, std::string_view bytes, std::mt19937& random) {
    // One to three pieces. Each piece but the last takes a random 0 to all of what remains, and
    // the last takes the rest. With 100 bytes and three pieces: maybe 40, then 10, then 50. A
    // piece of 0 sends nothing. The last SendAll gets an empty view, because the loop always ends
    // with every byte sent.
    const std::size_t pieces = 1 + random() % 3;
    for (std::size_t i = 0; i < pieces && !bytes.empty(); ++i) {
        const std::size_t size = i + 1 == pieces ? bytes.size() : random() % (bytes.size() + 1);
        if (!SendAll(fd, bytes.substr(0, size))) {
            return false;
        }
        bytes.remove_prefix(size);
    }
    return SendAll(fd, bytes);
}

void RunFlap(int fd, std::uint32_t connection, std::mt19937& random) {
    std::uint32_t k = 0;
    std::int64_t lastReplySeq = -1;
    std::string header;
    std::string data;
    // k numbers every message of the connection, data or capture, matching the server's expected.
    // A connection runs 1 to 30 rounds of 1 to 6 messages, and about one message in eight is a
    // capture.
    const int rounds = 1 + static_cast<int>(random() % 30);
    for (int round = 0; round < rounds; ++round) {
        std::string batch;
        std::vector<std::string> expected;
        const int messages = 1 + static_cast<int>(random() % 6);
        for (int m = 0; m < messages; ++m, ++k) {
            if (random() % 8 == 0) {
                // A set-user-info request with its profile in TLV 2 and capabilities after it.
                std::string snac("\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00", 10);
                snac += Tlv(1, "text/x-aolrtf; charset=us-ascii") + Tlv(2, ProfileText(connection, k)) +
                        Tlv(5, Pattern(k, 16));
                // A random sequence number on each frame. Only the proxy's renumbering can make
                // them arrive consecutive.
                batch += Frame(static_cast<std::uint16_t>(random()), snac);
                std::string reply;
                PutU32(reply, k);
                PutU32(reply, connection);
                expected.push_back(reply + "captured");
                ++figures.capturesSent;
            } else {
                std::string payload;
                PutU32(payload, k);
                PutU32(payload, connection);
                // 0 to 2999 pattern bytes after the two numbers, so some frames carry only the
                // header.
                payload += Pattern(connection * 1000003ULL + k, random() % 3000);
                batch += Frame(static_cast<std::uint16_t>(random()), payload);
                expected.push_back(payload);
                ++figures.framesSent;
            }
        }
        // The whole batch goes out before any reply is read, so frames of one round can be joined
        // in a piece or split across pieces.
        if (!SendInPieces(fd, batch, random)) {
            ++figures.sendFailures;
            return;
        }
        figures.flapBytesSent += batch.size();
        // One reply per message, in the order sent. The reply sequence is checked across rounds,
        // because lastReplySeq persists.
        for (const std::string& want : expected) {
            if (!ReadExact(fd, header, 6)) {
                ++figures.shortReads;
                return;
            }
            const std::uint16_t seq = U16(header, 2);
            if (header[0] != '*' || header[1] != 2 || U16(header, 4) != want.size()) {
                ++figures.contentErrors;
                return;
            }
            if (lastReplySeq >= 0 && seq != static_cast<std::uint16_t>(lastReplySeq + 1)) {
                ++figures.sequenceErrors;
            }
            lastReplySeq = seq;
            if (!ReadExact(fd, data, want.size())) {
                ++figures.shortReads;
                return;
            }
            if (data != want) {
                // A different message number in the first four bytes means a reply out of order.
                // Any other difference means changed content.
                ++(data.compare(0, 4, want, 0, 4) != 0 ? figures.orderErrors : figures.contentErrors);
                return;
            }
            ++figures.repliesChecked;
        }
        // Pauses 0 to 39 ms between rounds, so connections interleave differently over time.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    }
}

void RunRaw(int fd, std::uint32_t connection, std::mt19937& random) {
    std::uint64_t offset = 0;
    std::string got;
    const int rounds = 1 + static_cast<int>(random() % 30);
    for (int round = 0; round < rounds; ++round) {
        // The seed uses the byte offset, so every block of a connection differs from the others.
        // Blocks are 1 to 16384 bytes.
        const std::string block = Pattern(connection * 1000003ULL + offset, 1 + random() % 16384);
        if (!SendInPieces(fd, block, random)) {
            ++figures.sendFailures;
            return;
        }
        figures.rawBytesSent += block.size();
        // Read back in whatever pieces arrive, checking each against the block.
        std::size_t checked = 0;
        while (checked < block.size()) {
            // Asks only for the bytes still owed by this block, so any extra byte stays unread for
            // the check after the last round.
            got.resize(block.size() - checked);
            const ssize_t n = recv(fd, got.data(), got.size(), 0);
            if (n <= 0) {
                ShortRead("raw echo after " + std::to_string(offset + checked) + " bytes", connection, n, errno);
                return;
            }
            if (block.compare(checked, static_cast<std::size_t>(n), got, 0, static_cast<std::size_t>(n)) != 0) {
                ++figures.contentErrors;
                return;
            }
            checked += static_cast<std::size_t>(n);
        }
        figures.rawBytesChecked += block.size();
        offset += block.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    }
    // Nothing more may come: a duplicated block would show here.
    pollfd p{fd, POLLIN, 0};
    // Waits 20 ms for one more byte. Any byte that arrives was never sent once and counts as a
    // content error.
    if (poll(&p, 1, 20) > 0) {
        char extra;
        if (recv(fd, &extra, 1, MSG_DONTWAIT) > 0) {
            ++figures.contentErrors;
        }
    }
}

void Client(int id, std::uint16_t proxyPort, const Servers& servers, Clock::time_point until) {
    // Seeded from the id, so each client's choices repeat from run to run. For example, id 0 gets
    // seed 17 and id 1 gets 7936.
    std::mt19937 random(static_cast<std::uint32_t>(id * 7919 + 17));
    std::uint32_t serial = 0;
    while (Clock::now() < until) {
        // id times 1,000,000 plus a serial: client 3's thirteenth connection is 3000012. The
        // servers get this number back from the payload or the profile text.
        const std::uint32_t connection = static_cast<std::uint32_t>(id) * 1000000u + serial++;
        const int fd = ConnectTo(proxyPort);
        if (fd < 0) {
            ++figures.connectFailures;
            std::this_thread::sleep_for(100ms);
            continue;
        }
        ++figures.connections;
        // A coin flip chooses the FLAP server or the raw echo server for this connection.
        const bool flap = random() % 2 == 0;
        if (!Handshake(fd, servers.Host(), flap ? FlapPort : servers.RawPort())) {
            ++figures.handshakeFailures;
        } else if (flap) {
            ++figures.flapConnections;
            RunFlap(fd, connection, random);
        } else {
            ++figures.rawConnections;
            RunRaw(fd, connection, random);
        }
        close(fd);
    }
}

// Reads VmRSS from /proc, in KiB, or gives -1 when the process or the line cannot be read.
long RssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::uint16_t FreePort() {
    // Binds port 0 to learn a port the kernel considers free, then closes the socket so the
    // program can bind that port.
    const int fd = Listen("127.0.0.1", 0);
    const std::uint16_t port = LocalPort(fd);
    close(fd);
    return port;
}

// The program started from a program folder of its own, with its own HOME; stopped with SIGTERM.
class Program {
public:
    Program(const std::filesystem::path& executable, const std::filesystem::path& folder, std::uint16_t port)
        : folder_(folder) {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "program" / "quotes");
        fs::create_directories(folder / "home");
        fs::copy_file(executable, folder / "program" / "kestrelite");
        // The seventh line of settings.pro carries the proxy port. The quote list file is named on
        // the ninth line and written just below.
        std::ofstream(folder / "program" / "settings.pro", std::ios::binary) << "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n"
                                                                             << port << "\r\n0\r\nSoak.txt\r\n";
        std::ofstream(folder / "program" / "quotes" / "Soak.txt", std::ios::binary) << "a soak quote\r\n";
        // The child runs with its own HOME and configuration folders and an offscreen Qt platform,
        // writes stdout and stderr to program.log, and exits 127 if exec fails. The parent keeps
        // the pid. If fork fails, pid_ stays at -1 and Stop reports "not running".
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // an alarm that ends the soak ends the program too
            const std::string home = (folder / "home").string();
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const int log = open((folder / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            const std::string program = (folder / "program" / "kestrelite").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Stops the program first, then removes the whole folder, including the log, ignoring errors.
    ~Program() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    pid_t Pid() const { return pid_; }

    // Waits (bounded) until the proxy accepts connections.
    bool WaitListening(std::uint16_t port) const {
        // Up to 200 attempts 100 ms apart, so about 20 seconds before giving up.
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int fd = ConnectTo(port);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // SIGTERM, then SIGKILL after ten seconds; returns the exit status text.
    std::string Stop() {
        if (pid_ <= 0) {
            return "not running";
        }
        kill(pid_, SIGTERM);
        int status = 0;
        // Checks 100 times, 100 ms apart, for the exit. WNOHANG keeps each check from blocking.
        // pid_ becomes -1, so a second call returns "not running".
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // "exit N" for a normal exit, "signal N" otherwise. main counts the run clean only
                // on "exit 0".
                return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status));
            }
            std::this_thread::sleep_for(100ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return "killed after SIGTERM was ignored";
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak PROGRAM [CLIENTS [SECONDS]]\n");
        return 2;
    }
    // A missing or non-numeric count gives 0 from atoi, and max raises it to 1.
    const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 600;
    // The alarm fires 300 s after the planned end (900 s for the default 600). SIGALRM's default
    // action ends soak, and PR_SET_PDEATHSIG then ends the program.
    alarm(static_cast<unsigned>(seconds + 300));

    Servers servers;
    if (!servers.Ok()) {
        std::fprintf(stderr, "soak: no loopback address with port %u free\n", FlapPort);
        return 2;
    }
    const std::uint16_t proxyPort = FreePort();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrelite-soak-" + std::to_string(getpid()));
    // Started before any thread, so the child between fork and exec is the only thread of its process.
    Program program(argv[1], folder, proxyPort);
    servers.Start();
    if (!program.WaitListening(proxyPort)) {
        std::fprintf(stderr, "soak: the program did not listen on 127.0.0.1:%u\n", proxyPort);
        return 2;
    }
    Say("soak: " + std::to_string(clients) + " clients for " + std::to_string(seconds) +
        " s; proxy 127.0.0.1:" + std::to_string(proxyPort) + ", FLAP server " + servers.Host() + ":" +
        std::to_string(FlapPort) + ", raw echo " + servers.Host() + ":" + std::to_string(servers.RawPort()));
    // Taken before any client connects, as the baseline for the later figures.
    const long rssIdle = RssKiB(program.Pid());
    Say("rss at start (idle): " + std::to_string(rssIdle) + " KiB");

    const auto start = Clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int id = 0; id < clients; ++id) {
        threads.emplace_back(Client, id, proxyPort, std::cref(servers), until);
    }
    long rssFirst = -1;
    long rssLast = -1;
    for (int minute = 0; Clock::now() < until; ++minute) {
        // The first sample comes at 30 s, then at 60, 120, 180 s and so on, each capped at until.
        // With 600 seconds the last falls at 600 s. rssFirst keeps the 30 s sample.
        std::this_thread::sleep_until(std::min(until, start + std::chrono::seconds(minute == 0 ? 30 : 60 * minute)));
        const long rss = RssKiB(program.Pid());
        rssFirst = rssFirst < 0 ? rss : rssFirst;
        rssLast = rss;
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        Say("t=" + std::to_string(elapsed) + "s rss=" + std::to_string(rss) +
            " KiB connections=" + std::to_string(figures.connections) +
            " frames=" + std::to_string(figures.framesSent) + " captures=" + std::to_string(figures.capturesSent) +
            " raw bytes=" + std::to_string(figures.rawBytesSent) + " errors=" + std::to_string(figures.Errors()));
    }
    // Clients stop starting connections at until but finish the one in progress, which the
    // time-outs bound.
    for (std::thread& t : threads) {
        t.join();
    }
    servers.Stop();
    // Measured 2 s after the servers stopped, with no client connected.
    std::this_thread::sleep_for(2s);
    const long rssAfter = RssKiB(program.Pid());
    const std::string exit = program.Stop();

    const auto line = [](const char* name, std::uint64_t value) {
        Say(std::string(name) + ": " + std::to_string(value));
    };
    Say("rss: idle " + std::to_string(rssIdle) + " KiB, first under load (30 s) " + std::to_string(rssFirst) +
        " KiB, last under load " + std::to_string(rssLast) + " KiB, after all clients left " +
        std::to_string(rssAfter) + " KiB");
    line("connections", figures.connections);
    line("  flap", figures.flapConnections);
    line("  raw", figures.rawConnections);
    line("data frames sent", figures.framesSent);
    line("data frames checked at the server", figures.framesCheckedAtServer);
    line("captures sent", figures.capturesSent);
    line("captures checked at the server (rewritten profile)", figures.capturesChecked);
    line("profile re-sends seen", figures.resends);
    line("replies checked at the client", figures.repliesChecked);
    line("flap bytes sent", figures.flapBytesSent);
    line("raw bytes sent", figures.rawBytesSent);
    line("raw bytes checked", figures.rawBytesChecked);
    line("connect failures", figures.connectFailures);
    line("handshake failures", figures.handshakeFailures);
    line("content errors", figures.contentErrors);
    line("order errors", figures.orderErrors);
    line("sequence errors", figures.sequenceErrors);
    line("short reads (lost bytes or time-outs)", figures.shortReads);
    line("profile errors", figures.profileErrors);
    line("send failures", figures.sendFailures);
    Say("program: " + exit);
    // Besides zero errors, the counts must balance: every data frame and capture checked at the
    // server, one checked reply per message sent, every raw byte echoed, and the program exiting
    // with status 0 on SIGTERM. Re-sends do not count against the run.
    const bool clean = figures.Errors() == 0 && figures.framesSent == figures.framesCheckedAtServer &&
                       figures.capturesSent == figures.capturesChecked &&
                       figures.framesSent + figures.capturesSent == figures.repliesChecked &&
                       figures.rawBytesSent == figures.rawBytesChecked && exit == "exit 0";
    Say(clean ? "soak: nothing lost, reordered, duplicated or changed" : "soak: FAILED");
    return clean ? 0 : 1;
}
