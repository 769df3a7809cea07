/*
 * Replaces a leading tilde, alone or with a user name, by a home folder taken from Qt or from the
 * system's user database.
 */
#include "Services/TildeExpansion.h"

#include <QDir>

#include <pwd.h>

namespace korvane {

QString expandTilde(const QString &path) {
    if (!path.startsWith(QLatin1Char('~'))) {
        return path;
    }
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~bob/docs" the slash is at 4, so the user is "bob" and the rest "/docs"; without a
    // slash, everything after the tilde is the name.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty()) {
        return QDir::homePath() + rest;
    }
    const passwd *entry = ::getpwnam(user.toLocal8Bit().constData());
    if (entry == nullptr || entry->pw_dir == nullptr) {
        return path;
    }
    return QString::fromLocal8Bit(entry->pw_dir) + rest;
}

} // namespace korvane
