#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace korvane {

// The question an agent asks before it acts on the user's behalf (runs a
// command, writes a file): "Do you want to proceed?" over a numbered menu.
// What is typed while it shows answers it, so only the user does. One list
// for everything that looks for it on a screen.
namespace AgentPermissionQuestion {

// The phrases that show the question, lower-case.
const QList<QString> &phrases();
// Whether the lower-cased screen text shows the question.
bool isShownIn(QStringView lowerCasedScreen);

} // namespace AgentPermissionQuestion

} // namespace korvane
