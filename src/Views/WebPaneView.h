#pragma once

#include "Models/WebPaneModel.h"
#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace korvane {

class PlainSymbolButton;

// What a terminal card shows while its session is in web mode: an address
// bar, the page (the model's one web view, taken into this pane whenever it
// is shown, so the page and its history follow the model from card to card),
// and a prompt bar that has the agent edit the site and undoes the edit. The
// pane keeps no state of its own: it redraws from the model on every change.
class WebPaneView : public QWidget, public Themed {
    Q_OBJECT
public:
    // Asks for the source folder of a served site; none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(QWidget *parent)>;

    WebPaneView(WebPaneModel &model, ColorScheme scheme, QWidget *parent = nullptr);
    ~WebPaneView() override;

    WebPaneModel &model() const { return *m_model; }
    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }
    void setFolderChooser(FolderChooser chooser);
    // Keeps the address bar's ends clear of controls laid over the card's
    // top corners; 0 when there are none.
    void setCornerInset(int inset);

    // Opens the folder chooser and binds what it gives.
    void bindFolder();
    // The placeholder of the prompt field for the model's state.
    QString promptPlaceholder() const;

    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    PlainSymbolButton *reloadButton() const { return m_reload; }
    QLineEdit *addressField() const { return m_address; }
    QProgressBar *loadingIndicator() const { return m_loading; }
    QToolButton *renderCheckButton() const { return m_renderCheck; }
    QPushButton *goButton() const { return m_go; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *errorState() const { return m_errorState; }
    QLabel *errorMessage() const { return m_errorMessage; }
    QLineEdit *promptField() const { return m_prompt; }
    QPushButton *bindFolderButton() const { return m_bindFolder; }
    QProgressBar *workingIndicator() const { return m_working; }
    QToolButton *undoButton() const { return m_undo; }
    QPushButton *improveButton() const { return m_improve; }
    QWidget *statusRow() const { return m_statusRow; }
    QProgressBar *statusIndicator() const { return m_statusWorking; }
    QLabel *statusLabel() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeAddressBar();
    QWidget *m_addressBar = nullptr;
    QWidget *makePageArea();
    QWidget *makePromptBar();
    QWidget *makeEmptyState();
    QWidget *makeErrorState();
    // The fields and the prompt bar in the colours of the scheme.
    void colourBars();
    // Puts the model's web view under this pane's page area.
    void adoptWebView();
    void refresh();

    QPointer<WebPaneModel> m_model;
    ColorScheme m_scheme;
    FolderChooser m_chooser;

    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    PlainSymbolButton *m_reload = nullptr;
    QLineEdit *m_address = nullptr;
    QProgressBar *m_loading = nullptr;
    QToolButton *m_renderCheck = nullptr;
    QPushButton *m_go = nullptr;
    QGridLayout *m_pageLayers = nullptr;
    QWidget *m_pageArea = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_errorState = nullptr;
    QLabel *m_errorMessage = nullptr;
    QWidget *m_promptBar = nullptr;
    QLineEdit *m_prompt = nullptr;
    QPushButton *m_bindFolder = nullptr;
    QProgressBar *m_working = nullptr;
    QToolButton *m_undo = nullptr;
    QPushButton *m_improve = nullptr;
    QWidget *m_statusRow = nullptr;
    QProgressBar *m_statusWorking = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace korvane
