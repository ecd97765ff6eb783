#pragma once

// Reads the program's requests from standard input on a thread of its own, so that a slow writer never holds
// the window scan up. The lines wait here until the helper's window thread takes them.

#include <string>
#include <vector>

#include <windows.h>

#include "core/HelperLines.h"

namespace kestrelite::winehelper {

class StdinReader {
public:
    /// Starts reading; each read that completes lines, and the end of input, posts `message` to `window`.
    StdinReader(HWND window, UINT message);
    /// Waits for the reading thread, which has ended when the input ended.
    ~StdinReader();

    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

    /// The lines read since the last call, oldest first.
    std::vector<std::string> TakeLines();

    /// True once standard input has ended (or could not be read).
    bool Ended();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void ReadUntilEnd();

    HWND window_;
    UINT message_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<std::string> lines_; // guarded by lock_
    bool ended_ = false;             // guarded by lock_
    LineSplitter splitter_;          // the reading thread's own
    HANDLE thread_ = nullptr;        // last: the thread starts once everything it uses is there
};

} // namespace kestrelite::winehelper
