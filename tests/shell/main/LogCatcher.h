#pragma once

// Catches what the program logs in its kestrelite.* categories, as "TYPE CATEGORY: TEXT" lines.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace kestrelite::test {

// Keeps the messages of the kestrelite.* categories while it lasts.
class LogCatcher {
public:
    LogCatcher() {
        Current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (QString(context.category).startsWith("kestrelite.")) {
                Current()->lines_ << QString("%1 %2: %3").arg(type).arg(context.category, text);
            }
        });
    }
    ~LogCatcher() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    QStringList Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

private:
    static LogCatcher*& Current() {
        static LogCatcher* current = nullptr;
        return current;
    }
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

} // namespace kestrelite::test
