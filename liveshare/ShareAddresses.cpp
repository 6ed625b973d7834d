// Reading the machine's interfaces for a share's addresses and links.
#include "ShareAddresses.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace liveshare {

namespace {

bool isUsable(const QHostAddress& address) {
    return !address.isNull() && !address.isLinkLocal();
}

// Each wildcard is compared by itself because QHostAddress counts Any, AnyIPv4 and AnyIPv6 as
// different addresses. A list of two or more is taken as specific addresses.
bool isListeningEverywhere(const QList<QHostAddress>& listening) {
    return listening.size() == 1 && (listening.front() == QHostAddress(QHostAddress::Any) ||
                                     listening.front() == QHostAddress(QHostAddress::AnyIPv4) ||
                                     listening.front() == QHostAddress(QHostAddress::AnyIPv6));
}

// Every address of every interface that is up and running and not the loopback.
QList<QHostAddress> outsideAddresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            // The interface's flag does not settle this: a loopback address can also be assigned
            // to an ordinary interface.
            if (isUsable(entry.ip()) && !entry.ip().isLoopback()) {
                addresses.push_back(entry.ip());
            }
        }
    }
    return addresses;
}

std::string linkTo(const QHostAddress& address, std::uint16_t port, const std::string& token) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Without the scope: a link is for other machines, which name their interfaces otherwise.
    QHostAddress host = address;
    host.setScopeId(QString());
    // QUrl puts the brackets around an IPv6 host itself: "::1" comes out as "[::1]", which keeps
    // its colons apart from the port's.
    url.setHost(host.toString());
    url.setPort(port);
    url.setPath(QString::fromStdString("/" + token + "/"));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

std::variant<QList<QHostAddress>, std::string> listenAddresses(const std::string& interface) {
    if (interface.empty()) {
        return QList<QHostAddress>{QHostAddress(QHostAddress::Any)};
    }
    const QString name = QString::fromStdString(interface);
    // Tried as an address before a name. A spelled address is returned without isUsable or a look
    // at the machine's interfaces, so one that is not this machine's shows only when listening on
    // it fails.
    if (const QHostAddress address(name); !address.isNull()) {
        return QList<QHostAddress>{address};
    }
    const QNetworkInterface named = QNetworkInterface::interfaceFromName(name);
    if (!named.isValid()) {
        return "no network interface is named " + interface;
    }
    QList<QHostAddress> addresses;
    for (const QNetworkAddressEntry& entry : named.addressEntries()) {
        // Loopback addresses stay, unlike in outsideAddresses, so naming the loopback interface
        // gives a share for this machine alone.
        if (isUsable(entry.ip())) {
            addresses.push_back(entry.ip());
        }
    }
    if (addresses.isEmpty()) {
        return "the network interface " + interface + " has no address";
    }
    return addresses;
}

// The port goes into the links as given, so a share started with port 0 needs the port it was
// really bound to here.
std::vector<std::string> shareLinks(const QList<QHostAddress>& listening, std::uint16_t port,
                                    const std::string& token) {
    QList<QHostAddress> addresses = listening;
    if (isListeningEverywhere(listening)) {
        addresses = outsideAddresses();
        if (addresses.isEmpty()) {
            addresses.push_back(QHostAddress(QHostAddress::LocalHost));
        }
    }
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const QHostAddress& first, const QHostAddress& second) {
                         return first.protocol() == QAbstractSocket::IPv4Protocol &&
                                second.protocol() != QAbstractSocket::IPv4Protocol;
                     });
    std::vector<std::string> links;
    links.reserve(static_cast<std::size_t>(addresses.size()));
    for (const QHostAddress& address : addresses) {
        links.push_back(linkTo(address, port, token));
    }
    return links;
}

} // namespace liveshare
