// Which addresses a share listens on, and the links that reach it there.
#pragma once

#include <QHostAddress>
#include <QList>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace liveshare {

// The addresses to listen on for `interface` (see ShareSettings::interface): every interface's
// for an empty one, the addresses of the interface of that name, or the one address it spells.
// IPv6 link-local addresses are left out: a link to one needs the interface's name in it, which
// browsers do not take. The reason, naming `interface`, when there is no such interface or it
// has no address.
std::variant<QList<QHostAddress>, std::string> listenAddresses(const std::string& interface);

// The links a viewer opens, "http://192.168.1.5:8484/TOKEN/", IPv4 first: one for each address
// in `listening`, except that listening on every interface gives one for each address of an
// interface that is up and not the loopback, and the loopback's link only when there is none.
std::vector<std::string> shareLinks(const QList<QHostAddress>& listening, std::uint16_t port,
                                    const std::string& token);

} // namespace liveshare
