#pragma once

// The program's logging categories. Warnings (a listen that failed, a file that could not be saved, a player or
// the notification area that went away) show by default; the rest shows with --verbose or QT_LOGGING_RULES, for
// example "kestrelite.proxy.debug=true". Nothing logged carries profile text or the text of a quote.

#include <QLoggingCategory>

namespace kestrelite {

/// Connections through the proxy: opened with their destination, closed, failed; listening.
Q_DECLARE_LOGGING_CATEGORY(LogProxy)
/// Profiles: captures and re-sends, by connection slot only.
Q_DECLARE_LOGGING_CATEGORY(LogProfile)
/// The music player: found, closed, its status.
Q_DECLARE_LOGGING_CATEGORY(LogPlayer)
/// The program's files: settings.pro, counter.pro and the quote list.
Q_DECLARE_LOGGING_CATEGORY(LogSettings)
/// The notification area and the single running instance.
Q_DECLARE_LOGGING_CATEGORY(LogTray)

/// Turns on every category's debug and info messages; QT_LOGGING_RULES still has the last word.
void LogVerbosely();

} // namespace kestrelite
