#include "platform/socket/NativeHostLookup.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

namespace kestrelite {

NativeHostLookup::NativeHostLookup(QObject& context, const std::string& name, std::function<void(HostAddresses)> done)
    : done_(std::make_shared<std::function<void(HostAddresses)>>(std::move(done))) {
    const std::weak_ptr<std::function<void(HostAddresses)>> answer = done_;
    // A lookup destroyed before its answer is not aborted: it runs out unheard. Aborting one that has not started
    // loses the answer's slot object inside Qt (a leak on every such lookup).
    QHostInfo::lookupHost(QString::fromStdString(name), &context, [answer](const QHostInfo& info) {
        // Held here, the callback outlives a lookup that it destroys.
        const std::shared_ptr<std::function<void(HostAddresses)>> done = answer.lock();
        if (done == nullptr) {
            return;
        }
        HostAddresses addresses;
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    addresses.push_back(address.toIPv4Address());
                }
            }
        }
        (*done)(std::move(addresses));
    });
}

} // namespace kestrelite
