#pragma once
// The machine's global bin folders, where a global install puts an agent
// tool's command (npm -g into /usr/local/bin or /usr/bin, Homebrew into
// /opt/homebrew/bin). Every test program reads them, through the detection's
// places, in private empty folders of its own, so a test sees only the tools
// it puts there, also on a machine where the real tools are installed.

#include <QString>
#include <QStringList>

namespace korvane::test {

// The folders a global install writes to.
QStringList machineBinFolders();

// Makes detection read each of machineBinFolders() in a folder of the same
// name under `root`; called once, by the test program's main.
void readMachineBinFoldersUnder(const QString &root);

// Where detection now reads the machine's `folder` (one of
// machineBinFolders()): a test puts a "globally installed" tool there.
QString machineBinFolder(const QString &folder);

} // namespace korvane::test
