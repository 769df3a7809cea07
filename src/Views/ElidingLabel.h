#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace korvane {

// One line of text that gives way first when space runs out: it asks for no
// width of its own and cuts its text at the tail with an ellipsis to fit.
// With a minimum scale below 1 it first shrinks its font, down to that share
// of the font's size, and cuts only what still does not fit.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    // A line of `text` in `font` and `ink`.
    static ElidingLabel *line(const QString &text, const QFont &font, const QColor &ink, QWidget *parent);

    // The whole text as shown, without directional controls that would
    // reorder it; `text()` is what fits.
    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    // Where the text is cut: at the tail by default, or in the middle for
    // paths and hints whose both ends matter.
    void setElideMode(Qt::TextElideMode mode);
    // From 0 (exclusive) to 1, the default, which never shrinks.
    void setMinimumScale(qreal scale);
    // The share of the font's size the text is drawn at now.
    qreal currentScale() const { return m_scale; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QFont scaledFont(qreal scale) const;

    QString m_fullText;
    qreal m_minimumScale = 1;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    qreal m_scale = 1;
    // The font as set from outside; the shrunken font is made from it.
    QFont m_baseFont;
    bool m_scaling = false;
};

} // namespace korvane
