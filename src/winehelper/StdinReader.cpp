#include "winehelper/StdinReader.h"

namespace kestrelite::winehelper {

StdinReader::StdinReader(HWND window, UINT message) : window_(window), message_(message) {
    thread_ = CreateThread(nullptr, 0, &StdinReader::ThreadMain, this, 0, nullptr);
    if (thread_ == nullptr) {
        ended_ = true;
        PostMessageW(window_, message_, 0, 0);
    }
}

StdinReader::~StdinReader() {
    if (thread_ != nullptr) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
}

std::vector<std::string> StdinReader::TakeLines() {
    AcquireSRWLockExclusive(&lock_);
    std::vector<std::string> lines = std::move(lines_);
    lines_.clear();
    ReleaseSRWLockExclusive(&lock_);
    return lines;
}

bool StdinReader::Ended() {
    AcquireSRWLockExclusive(&lock_);
    const bool ended = ended_;
    ReleaseSRWLockExclusive(&lock_);
    return ended;
}

DWORD WINAPI StdinReader::ThreadMain(void* self) {
    static_cast<StdinReader*>(self)->ReadUntilEnd();
    return 0;
}

void StdinReader::ReadUntilEnd() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        // A pipe whose writer closed answers with an error (ERROR_BROKEN_PIPE), a file with 0 bytes.
        if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            break;
        }
        splitter_.Feed(std::string_view(buffer, got));
        std::optional<std::string> line = splitter_.Next();
        if (!line) {
            continue;
        }
        AcquireSRWLockExclusive(&lock_);
        for (; line; line = splitter_.Next()) {
            lines_.push_back(std::move(*line));
        }
        ReleaseSRWLockExclusive(&lock_);
        PostMessageW(window_, message_, 0, 0);
    }
    AcquireSRWLockExclusive(&lock_);
    ended_ = true;
    ReleaseSRWLockExclusive(&lock_);
    PostMessageW(window_, message_, 0, 0);
}

} // namespace kestrelite::winehelper
