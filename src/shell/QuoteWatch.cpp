#include "shell/QuoteWatch.h"

#include <filesystem>

#include <QDir>
#include <QFile>

namespace kestrelite {

QuoteWatch::QuoteWatch(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        WatchFile();
        emit Changed();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchFile();
        emit Changed();
    });
}

void QuoteWatch::Follow(const std::string& path) {
    if (const QStringList watched = watcher_.files() + watcher_.directories(); !watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    // Clean paths, so that a list name that names the folder itself ("quotes/") is watched once.
    const std::filesystem::path file(path);
    file_ = QDir::cleanPath(QFile::decodeName(file.c_str()));
    const QString folder = QDir::cleanPath(QFile::decodeName(file.parent_path().c_str()));
    if (!folder.isEmpty() && QFile::exists(folder)) {
        watcher_.addPath(folder);
    }
    WatchFile();
}

void QuoteWatch::WatchFile() {
    // A file replaced by a rename, or removed, is no longer watched: watch its successor.
    if (!file_.isEmpty() && !watcher_.files().contains(file_) && !watcher_.directories().contains(file_) &&
        QFile::exists(file_)) {
        watcher_.addPath(file_);
    }
}

} // namespace kestrelite
