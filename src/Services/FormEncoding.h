#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// A text as the value of a URL-encoded form field: letters, marks and
// numbers of every script stay raw UTF-8, and so do "-", ".", "_" and "~";
// every other UTF-8 byte becomes "%" and two upper-case hexadecimal digits
// (a space "%20", "&" "%26", "+" "%2B", a line feed "%0A").
QByteArray formPercentEncoded(const QString &text);

} // namespace korvane
