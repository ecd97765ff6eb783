#pragma once

// curl fetching a page through the proxy from a one-page HTTP server on loopback: what curl printed and what the
// server was asked, for the SOCKS4 and SOCKS4a tests alike. The event loop runs meanwhile, so a proxy in the test's
// process goes on working; curl is given a time limit and killed when it overstays.

#include <cstdint>
#include <optional>
#include <string>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/EventLoop.h"

namespace kestrelite::test {

struct CurlFetch {
    int exitCode = -1;
    std::string page;    // what curl wrote out
    std::string errors;  // what it said on standard error
    std::string request; // what the HTTP server received
};

/// Fetches http://host:PORT/page (the server listens on 127.0.0.1) through the proxy on proxyPort, with curl's
/// option socksOption ("--socks4" or "--socks4a"). Nothing when curl is not installed or never ended.
inline std::optional<CurlFetch> CurlThroughProxy(std::uint16_t proxyPort, const QString& socksOption,
                                                 const QString& host, const std::string& body, int limitSeconds) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        return std::nullopt;
    }
    QTcpServer http;
    if (!http.listen(QHostAddress::LocalHost, 0)) {
        return std::nullopt;
    }
    CurlFetch fetch;
    QObject::connect(&http, &QTcpServer::newConnection, &http, [&] {
        QTcpSocket* connection = http.nextPendingConnection();
        QObject::connect(connection, &QIODevice::readyRead, connection, [&, connection] {
            const QByteArray bytes = connection->readAll();
            fetch.request.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (fetch.request.find("\r\n\r\n") == std::string::npos) {
                return;
            }
            const std::string reply =
                "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
            connection->write(reply.data(), static_cast<qint64>(reply.size()));
            connection->disconnectFromHost();
        });
    });
    QProcess process;
    process.start(curl, {"--silent", "--show-error", "--max-time", QString::number(limitSeconds), socksOption,
                         QString("127.0.0.1:%1").arg(proxyPort),
                         QString("http://%1:%2/page").arg(host).arg(http.serverPort())});
    const bool finished =
        WaitUntil([&] { return process.state() == QProcess::NotRunning; }, (limitSeconds + 10) * 1000);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    fetch.exitCode = process.exitCode();
    fetch.page = process.readAllStandardOutput().toStdString();
    fetch.errors = process.readAllStandardError().toStdString();
    return fetch;
}

} // namespace kestrelite::test
