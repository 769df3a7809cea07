#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace korvane {

// Shows the alert and confirmation dialogs a web page asks for. Both block
// until the user has answered, as the page waits for the answer.
class PageDialogPresenter {
public:
    virtual ~PageDialogPresenter() = default;

    // A message with one button, "OK", over `over`'s window.
    virtual void showAlert(QWidget *over, const QString &title, const QString &message) = 0;
    // A question with "OK" then "Cancel"; true exactly when "OK" answered it.
    virtual bool askToConfirm(QWidget *over, const QString &title, const QString &message) = 0;
};

// The application's presenter: message boxes, modal to the page's window
// (to the application when the page is in no window).
std::shared_ptr<PageDialogPresenter> messageBoxPageDialogs();

} // namespace korvane
