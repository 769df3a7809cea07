#pragma once

#include <QLabel>
#include <QString>

namespace korvane {

// One line of text that gives way first when space runs out: it asks for no
// width of its own and cuts its text at the tail with an ellipsis to fit.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // The whole text; `text()` is what fits.
    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace korvane
