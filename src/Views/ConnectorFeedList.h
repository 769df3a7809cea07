#pragma once

#include "Services/ConnectorServer.h"
#include "Views/Theme.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>

class QPropertyAnimation;

namespace korvane {

// The web connector's activity feed in a box of fixed height: one line per
// entry, oldest at the top, each a dot in the colour of its kind and its text
// on one line, cut in the middle when it is too long. Only the lines in view
// are laid out and drawn, so a full feed costs no more than a short one.
// While there is no entry the box shows a placeholder sentence.
class ConnectorFeedList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;
    static constexpr int kInset = 10;
    static constexpr int kRowSpacing = 4;
    static constexpr int kDot = 5;
    static constexpr int kDotSpacing = 7;
    static constexpr qreal kCornerRadius = 12;

    static QString placeholderText();
    // The dot's colour for an entry of `kind`.
    static QColor color(ConnectorServer::Entry::Kind kind, const Theme &theme);

    explicit ConnectorFeedList(const Theme &theme, QWidget *parent = nullptr);

    const QList<ConnectorServer::Entry> &entries() const { return entries_; }
    // Keeps the scroll position; the owner decides when to follow the end.
    void setEntries(const QList<ConnectorServer::Entry> &entries);
    // Redrawn in the colours of `theme`, scrolled where it was.
    void setTheme(const Theme &theme);
    // Scrolls, animated, until the last line rests at the bottom of the box.
    void scrollToEnd();

    bool showsPlaceholder() const { return entries_.isEmpty(); }
    // The lines at least partly in view, first and last index; none when
    // the feed is empty.
    std::optional<std::pair<int, int>> rowsInView() const;
    // The text drawn for line `index` at the present width.
    QString shownText(int index) const;
    int rowHeight() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRange();
    int rowTop(int index) const;
    QRectF textRect(int index) const;

    Theme theme_;
    QList<ConnectorServer::Entry> entries_;
    QPointer<QPropertyAnimation> scroll_;
};

} // namespace korvane
