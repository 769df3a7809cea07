/*
 * Decides from the scheme and host of an address whether a token may go there, without any name
 * lookup.
 */
#include "Services/TokenSafeAddress.h"

#include <QHostAddress>

namespace korvane {

namespace {

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isTokenSafeAddress(const QUrl &address) {
    if (!address.isValid() || address.host().isEmpty()) {
        return false;
    }
    if (address.scheme() == QLatin1String("https")) {
        return true;
    }
    return address.scheme() == QLatin1String("http") && isLoopbackHost(address.host());
}

} // namespace korvane
