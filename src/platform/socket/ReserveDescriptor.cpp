/*
 * Holds one descriptor open on /dev/null: Hold opens it only when none is held, and Release and
 * the destructor close it.
 */
#include "platform/socket/ReserveDescriptor.h"

#include <fcntl.h>

#include "platform/socket/SocketCalls.h"

namespace kestrelite {

ReserveDescriptor::~ReserveDescriptor() {
    Release();
}

bool ReserveDescriptor::Hold() {
    if (fd_ < 0) {
        fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    return fd_ >= 0;
}

void ReserveDescriptor::Release() {
    CloseDescriptor(fd_);
}

} // namespace kestrelite
