#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane::accessibility {

// The words of the coaching prompts for what AT-SPI calls roles and actions,
// so that a tree read on Linux lists as `[3] Button "Save"` and an element's
// signature reads `AXButton|Save|AXPress`.

// The role word for an AT-SPI role name ("push button" gives "AXButton"). A
// role the table does not name becomes "AX" and its words capitalised ("tool
// bar" gives "AXToolBar"); "invalid" and "unknown" give nothing.
QString roleWord(QStringView atspiRoleName);

// The action word for an AT-SPI action name, compared without case, spaces,
// hyphens or underscores ("press", "click" and "activate" give "AXPress");
// nothing for an action coaching does not use ("SetFocus", "ScrollLeft").
std::optional<QString> actionWord(QStringView atspiActionName);

// The label line of an element from the text an application gave for it
// (name, description, value or role name): one line, trimmed, cut to
// `kLabelCharacters` with a mark.
inline constexpr int kLabelCharacters = 80;
QString labelText(QString raw);
// A text or value read from an element names it only when it is short: the
// text itself, or nothing when it has more than `kValueCharacters`.
inline constexpr int kValueCharacters = 60;
QString shortValueText(const QString &value);

} // namespace korvane::accessibility
