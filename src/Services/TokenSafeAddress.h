#pragma once

#include <QUrl>

namespace korvane {

// Whether a secret (a token in a header or in the path) may be sent to
// `address`: https to any host, or plain http only to a loopback host, so it
// never crosses a network in the clear.
bool isTokenSafeAddress(const QUrl &address);

} // namespace korvane
