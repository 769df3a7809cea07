#pragma once

#include <QString>

namespace korvane {

// A tooltip that shows `text` as it is. Qt renders a tooltip as rich text
// whenever it looks like markup, so text from programs, pages and models
// (a title, a model's note) could otherwise draw images, links or styled
// text; such text is escaped instead, its spaces and line breaks kept.
QString plainToolTip(const QString &text);

} // namespace korvane
