#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace korvane {

// Shows the alert and confirmation dialogs a web page asks for. Both return
// once the dialog has been answered, as the page waits for the answer.
class PageDialogPresenter {
public:
    virtual ~PageDialogPresenter() = default;

    // A message with one button, "OK", over the page's view `over`.
    virtual void showAlert(QWidget *over, const QString &title, const QString &message) = 0;
    // A question with "OK" then "Cancel"; true exactly when "OK" answered it.
    virtual bool askToConfirm(QWidget *over, const QString &title, const QString &message) = 0;
    // The page asked for a line of text. It always gets none; a presenter
    // may take note of the question.
    virtual void notePrompt(const QString &message) { Q_UNUSED(message); }
};

// The application's presenter: a message box modal to the page's own pane
// only. The page waits for the answer while every other pane and the rest of
// the window go on working. With no view (or once the view is gone) an alert
// is passed over and a confirmation answered "Cancel".
std::shared_ptr<PageDialogPresenter> paneModalPageDialogs();

// Ends every dialog of that presenter waiting over `view`, as if the view had
// gone, and says whether there was one. Its page is then still inside the
// engine's call that asked, so the view must go with deleteLater(), not at
// once.
bool endPageDialogsOver(QWidget *view);

} // namespace korvane
