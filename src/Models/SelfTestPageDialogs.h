#pragma once

#include "Services/PageDialogPresenter.h"

#include <functional>

namespace korvane {

// The page dialogs of the unattended self-test pane: nobody is there to
// answer them, so they are answered at once, as a cautious user would (an
// alert with OK, a confirmation with Cancel, a prompt with no text), and each
// is told to `note` as one line for the round's notes.
class SelfTestPageDialogs final : public PageDialogPresenter {
public:
    explicit SelfTestPageDialogs(std::function<void(const QString &line)> note) : note_(std::move(note)) {}

    void showAlert(QWidget *over, const QString &title, const QString &message) override;
    bool askToConfirm(QWidget *over, const QString &title, const QString &message) override;
    void notePrompt(const QString &message) override;

private:
    std::function<void(const QString &line)> note_;
};

} // namespace korvane
