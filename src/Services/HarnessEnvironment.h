#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace korvane::harness {

// Reads one environment variable: nullopt when it is not set; a variable set
// to the empty text is present with the value "".
using EnvironmentLookup = std::function<std::optional<QString>(const char *name)>;

// The lookup over this process's environment, read at each call.
EnvironmentLookup processEnvironment();

// A flag is on only when its value is exactly "1" ("true", "01" and "" are off).
bool flagIsOn(const std::optional<QString> &value);

// A number of seconds: a decimal floating-point number (optional sign,
// digits, optional point, optional exponent) filling the whole text, with no
// spaces around it. "nan", "inf" and hexadecimal forms are not numbers here.
// A number too large for a double reads as infinity, one too small as zero.
std::optional<double> parseSeconds(QStringView text);

// The value as seconds, or `fallback` when it is absent or not such a number.
double secondsOr(const std::optional<QString> &value, double fallback);

} // namespace korvane::harness
