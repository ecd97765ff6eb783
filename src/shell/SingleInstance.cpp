#include "shell/SingleInstance.h"

#include <system_error>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include "shell/Logging.h"

namespace kestrelite {
namespace {

// The folder for the lock and the socket: the user's runtime folder, else the system's temporary folder.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QDir::tempPath();
}

// The same folder reached by another spelling (a link, "..") gets the same name.
QString FolderKey(const std::filesystem::path& programFolder) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
    if (error) {
        folder = std::filesystem::absolute(programFolder, error);
    }
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kestrelite-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(24)));
}

} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& programFolder, QObject* parent) : QObject(parent) {
    const QString base = RuntimeFolder() + '/' + FolderKey(programFolder);
    lockPath_ = base + ".lock";
    socketPath_ = base + ".socket";
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == ShowMessage) {
                        qCInfo(LogTray, "a second start of this program folder asked for the profile window");
                        emit ShowRequested();
                    }
                }
            });
        }
    });
}

bool SingleInstance::Claim() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Only a lock whose program is gone is stale, however long the running one has held it.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        Listen();
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // The folder for the lock cannot be written: running twice beats not running at all.
        qCWarning(LogTray, "the lock file %s could not be made; a second start is not noticed",
                  qUtf8Printable(lockPath_));
        return true;
    }
    lock_.reset();
    AskRunningProgram();
    return false;
}

void SingleInstance::Listen() {
    // A socket left by a program that died would refuse the listen; the lock says it is not in use.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        qCWarning(LogTray, "cannot listen on %s: %s; a second start cannot open the profile window",
                  qUtf8Printable(socketPath_), qUtf8Printable(server_.errorString()));
    }
}

void SingleInstance::AskRunningProgram() {
    // The running program may be between taking the lock and listening: a few tries over two seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(1000)) {
            socket.write(ShowMessage);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}

} // namespace kestrelite
