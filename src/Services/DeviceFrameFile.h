#pragma once

#include <QImage>
#include <QString>

namespace korvane {

// Where a device's frames are written: "korvane-device-<id>.png" in `folder`
// (the private runtime folder), the id kept to letters, digits, ".", "-" and
// "_" (anything else becomes "_"), so no id can lead out of the folder.
QString deviceFramePath(const QString &folder, const QString &targetID);

// The image in the frame file; a null image when the file is missing, is a
// link (never followed) or does not decode.
QImage readDeviceFrame(const QString &path);

} // namespace korvane
