#include "Services/PageDialogPresenter.h"

#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace korvane {

namespace {

const QString kShadeName = QStringLiteral("pageDialogShade");

// Lies over the page's view and takes every click and key meant for the
// page while a dialog waits; it follows the view's size.
class PaneShade final : public QWidget {
public:
    explicit PaneShade(QWidget *view) : QWidget(view) {
        setObjectName(kShadeName);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#pageDialogShade { background: rgba(0, 0, 0, 70); }"));
        setGeometry(view->rect());
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return QWidget::eventFilter(watched, event);
    }
};

class PaneModalPageDialogs final : public PageDialogPresenter {
public:
    void showAlert(QWidget *over, const QString &title, const QString &message) override {
        ask(over, title, message, {QStringLiteral("OK")});
    }

    bool askToConfirm(QWidget *over, const QString &title, const QString &message) override {
        return ask(over, title, message, {QStringLiteral("OK"), QStringLiteral("Cancel")}) == 0;
    }

private:
    // The index of the button that answered; -1 when the view went away
    // first.
    static int ask(QWidget *over, const QString &title, const QString &message, const QStringList &buttons) {
        if (over == nullptr) {
            return -1;
        }
        // The shade is the view's child, so it goes with the view, and the
        // wait ends then too.
        QPointer<PaneShade> shade = new PaneShade(over);
        auto *layout = new QGridLayout(shade);
        auto *box = new QMessageBox(shade);
        box->setWindowFlags(Qt::Widget);
        box->setObjectName(QStringLiteral("pageDialog"));
        box->setAutoFillBackground(true);
        box->setIcon(QMessageBox::NoIcon);
        box->setTextFormat(Qt::PlainText);
        box->setText(title);
        box->setInformativeText(message);
        // What a page says is shown as it is, never read as markup.
        if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
        }
        QList<QPushButton *> added;
        for (const QString &label : buttons) {
            added.append(box->addButton(label, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        }
        layout->addWidget(box, 0, 0, Qt::AlignCenter);
        shade->show();
        shade->raise();
        added.first()->setFocus(Qt::OtherFocusReason);

        // Only the page waits: the loop serves the whole application, and
        // no window is made modal.
        QEventLoop wait;
        QObject::connect(box, &QDialog::finished, &wait, &QEventLoop::quit);
        QObject::connect(shade, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        if (!shade) {
            return -1;
        }
        const int answer = int(added.indexOf(qobject_cast<QPushButton *>(box->clickedButton())));
        delete shade.data();
        return answer;
    }
};

} // namespace

bool endPageDialogsOver(QWidget *view) {
    if (view == nullptr) {
        return false;
    }
    const QList<QWidget *> shades = view->findChildren<QWidget *>(kShadeName, Qt::FindDirectChildrenOnly);
    qDeleteAll(shades);
    return !shades.isEmpty();
}

std::shared_ptr<PageDialogPresenter> paneModalPageDialogs() {
    static const std::shared_ptr<PageDialogPresenter> presenter = std::make_shared<PaneModalPageDialogs>();
    return presenter;
}

} // namespace korvane
