#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace korvane {

// A one-line notice of the session at the top of its card, on an accent
// capsule. It slides down from the card's top edge while fading in, and
// leaves the same way.
class CardToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopInset = 14;
    static constexpr int kAnimationMs = 200;

    explicit CardToast(QWidget *card);

    // Shows `text`, or takes the notice away when there is none.
    void setNotice(const std::optional<QString> &text);
    QString notice() const { return m_text; }
    // True from the start of the entry until the exit has finished.
    bool isPresent() const { return !isHidden(); }

    // Centres it along the card's top edge at its current progress.
    void place();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    qreal m_progress = 0; // 0 out above the card, 1 fully in
    QVariantAnimation *m_animation;
};

} // namespace korvane
