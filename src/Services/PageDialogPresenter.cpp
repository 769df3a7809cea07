#include "Services/PageDialogPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace korvane {

namespace {

class MessageBoxPageDialogs final : public PageDialogPresenter {
public:
    void showAlert(QWidget *over, const QString &title, const QString &message) override {
        QMessageBox box(parentWindow(over));
        prepare(box, title, message);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    }

    bool askToConfirm(QWidget *over, const QString &title, const QString &message) override {
        QMessageBox box(parentWindow(over));
        prepare(box, title, message);
        QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == ok;
    }

private:
    static QWidget *parentWindow(QWidget *over) {
        return over != nullptr && over->window()->isVisible() ? over->window() : nullptr;
    }

    static void prepare(QMessageBox &box, const QString &title, const QString &message) {
        box.setWindowModality(box.parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        box.setIcon(QMessageBox::NoIcon);
        box.setTextFormat(Qt::PlainText);
        box.setText(title);
        box.setInformativeText(message);
        // What a page says is shown as it is, never read as markup.
        if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
        }
    }
};

} // namespace

std::shared_ptr<PageDialogPresenter> messageBoxPageDialogs() {
    static const std::shared_ptr<PageDialogPresenter> presenter = std::make_shared<MessageBoxPageDialogs>();
    return presenter;
}

} // namespace korvane
