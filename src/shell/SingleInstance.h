#pragma once

// One running program per program folder. The first start holds a lock file named after the folder and listens
// on a local socket of the same name; a later start of that folder finds the lock taken, asks the running one to
// show its profile window and goes. Different folders have different names, so their programs run side by side.

#include <filesystem>
#include <memory>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kestrelite {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// What a later start sends to the running one.
    static constexpr const char* ShowMessage = "show\n";

    explicit SingleInstance(const std::filesystem::path& programFolder, QObject* parent = nullptr);

    /// Makes this the running program of the folder and returns true; returns false when another program of the
    /// folder runs, after asking it to show its profile window. A lock left by a program that died is taken over.
    bool Claim();

signals:
    /// A later start of the same folder asked for the profile window.
    void ShowRequested();

private:
    void Listen();
    void AskRunningProgram();

    // The lock file and the socket: one name per user and folder, in the user's runtime folder.
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace kestrelite
