#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// Where the agent tools are looked for, in one place: the home folder (its
// candidate paths and configuration markers), the application's own search
// path, the login shell that is asked, the file that keeps earlier identity
// answers, and folders read in place of others. Every path detection reads
// (a candidate path, a search-path entry, the login shell's answer, the
// runner's own look-up) passes through placeOf(), so a test can put a folder
// of its own where the machine's global bin folders are, and see only the
// tools it put there.
struct AgentToolPlaces {
    QString home;
    // The absolute entries of the application's search path, in order.
    QStringList searchPath;
    // The SHELL variable: the user's login shell.
    QString shellVariable;
    // Where identity answers are kept between launches.
    QString answersFile;

    // The places of this process: its environment, with the folders set by
    // readFolderElsewhere().
    static AgentToolPlaces current();

    // Where `path` is read: the same name in the folder put in place of its
    // folder (as written or with its links resolved), else `path` itself.
    QString placeOf(const QString &path) const;

    // From now on every path in `folder` is read in `replacement` instead.
    // Tests put their own folders over the machine's global bin folders; the
    // application never calls it.
    static void readFolderElsewhere(const QString &folder, const QString &replacement);
};

} // namespace korvane
