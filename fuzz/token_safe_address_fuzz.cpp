#include "FuzzChunks.h"

#include "Services/TokenSafeAddress.h"

#include <QUrl>

#include <cstdlib>

using namespace korvane;

// An address that a token may be sent to, read from the preferences: only
// https, or http to this machine, may pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QUrl address(fuzz::wholeText(data, size));
    if (isTokenSafeAddress(address) && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 &&
        address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        std::abort(); // a token never travels over anything but HTTP(S)
    }
    return 0;
}
