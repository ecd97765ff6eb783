#pragma once

// Tells when the selected quote list may have changed, so that it is read again only then: the file written in
// place, or its folder changed (a save that renames a new file over it, the file created or removed).

#include <string>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace kestrelite {

class QuoteWatch : public QObject {
    Q_OBJECT
public:
    explicit QuoteWatch(QObject* parent = nullptr);

    /// Watches the file at path and its folder from now on, instead of what was watched before. A file or folder
    /// that is not there is not watched; the file is, once its folder tells that it came.
    void Follow(const std::string& path);

signals:
    /// The file or its folder changed.
    void Changed();

private:
    void WatchFile();

    QFileSystemWatcher watcher_;
    QString file_;
};

} // namespace kestrelite
