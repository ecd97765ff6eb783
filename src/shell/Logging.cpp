/*
 * Defines the five categories, each showing only warnings and above until filter rules widen it;
 * LogVerbosely sets rules that enable debug and info for every category under the program's
 * prefix.
 */
#include "shell/Logging.h"

namespace kestrelite {

Q_LOGGING_CATEGORY(LogProxy, "kestrelite.proxy", QtWarningMsg)
Q_LOGGING_CATEGORY(LogProfile, "kestrelite.profile", QtWarningMsg)
Q_LOGGING_CATEGORY(LogPlayer, "kestrelite.player", QtWarningMsg)
Q_LOGGING_CATEGORY(LogSettings, "kestrelite.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(LogTray, "kestrelite.tray", QtWarningMsg)

void LogVerbosely() {
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelite.*.debug=true\nkestrelite.*.info=true"));
}

} // namespace kestrelite
