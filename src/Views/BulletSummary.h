#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace korvane {

// A model-written summary as a short list of bullet points: the text cut
// into at most six bullets, each a small dot beside a line of selectable
// text that wraps as far as it needs, or a dimmed placeholder when nothing
// is left to show. It owns no state.
class BulletSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBullets = 6;

    BulletSummary(const QString &text, const QFont &font, const QColor &color, const QColor &bulletColor,
                  const QString &placeholder, QWidget *parent = nullptr);

    // The bullet texts shown, in order; empty when the placeholder shows.
    QStringList bullets() const { return bullets_; }

private:
    QStringList bullets_;
};

} // namespace korvane
