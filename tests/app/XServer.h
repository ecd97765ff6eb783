#pragma once

// Whether the tests' own X server came up: the tray tests need the xcb platform and skip without it.

namespace kestrelite::test {

/// Set by main() before the tests run.
extern bool XServerRunning;

} // namespace kestrelite::test
