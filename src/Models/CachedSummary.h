#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// A session's last model-written summary of what its agent is doing, with
// the time it was stored.
struct CachedSummary {
    QString text;
    std::optional<QDateTime> computedAt;

    // No summary: empty text, no time.
    static const CachedSummary &empty();

    // A summary worth showing: some text and a time.
    bool hasValue() const { return !text.isEmpty() && computedAt.has_value(); }

    // How old a summary is, in the short form a status line shows: "just now"
    // (under 2 s, and for a time in the future), "12s ago", "3m ago", "5h ago";
    // empty without a time.
    static QString ageLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now);

    // The chat bot's answer to a monitor request for one terminal: the
    // cached summary with its age when there is one, else the fallback
    // headline and a note that a fuller summary is on its way.
    static QString monitorReply(const QString &title, const CachedSummary &cached, const QString &fallbackHeadline,
                                std::optional<qint64> contextPercent, const QDateTime &now);

    bool operator==(const CachedSummary &) const = default;
};

} // namespace korvane
