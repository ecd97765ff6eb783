#pragma once

#include <exception>
#include <utility>

namespace kestrelite {

/// The exception boundary of an entry point of the proxy (a socket notification or a frame sender): runs work
/// and hands what it throws to failure, so nothing thrown reaches the event loop or the owner's handler.
template <typename Work, typename Failure> void Guarded(Work&& work, Failure&& failure) {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        std::forward<Failure>(failure)(e);
    }
}

/// The same for an entry point that drops every failure.
template <typename Work> void Guarded(Work&& work) {
    Guarded(std::forward<Work>(work), [](const std::exception&) {});
}

} // namespace kestrelite
