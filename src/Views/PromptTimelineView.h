#pragma once

#include "Models/PromptEntry.h"
#include "Services/ColorScheme.h"
#include "Views/RowButton.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class CapsuleBadge;
class ElidingLabel;
class SymbolLabel;
class TerminalViewModel;

// The strip at the bottom of a card with the prompts recorded for its
// session. Collapsed it is one header line: title, count and the newest
// prompt; expanded it also lists every prompt, newest first, and a click on
// one gives it back (a command or shortcut into the command bar, a goal into
// goal mode). Nothing is run from here. Whether it is expanded belongs to
// the session.
class PromptTimelineView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 200;
    static constexpr int kMaxPreviewWidth = 260;

    // How each kind of entry looks and what its row offers.
    struct KindStyle {
        QString badgeSymbol;
        QString label;
        QString trailingSymbol;
        QString tooltip;
        bool operator==(const KindStyle &) const = default;
    };
    static KindStyle styleOf(PromptEntry::Kind kind);

    // One entry's row.
    class Row : public RowButton {
    public:
        // Its colours are kept in `inks`, which recolours it in place.
        Row(const PromptEntry &entry, ThemeInks &inks, const Theme &theme, QWidget *parent);
        const PromptEntry &entry() const { return m_entry; }
        QString timeText() const;
        // Whether a divider follows the row in the list.
        bool hasDivider() const { return m_divider != nullptr; }

    private:
        friend class PromptTimelineView;
        PromptEntry m_entry;
        QLabel *m_time = nullptr;
        QWidget *m_divider = nullptr;
    };

    PromptTimelineView(TerminalViewModel &vm, ColorScheme scheme, QWidget *parent = nullptr);

    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

    RowButton *header() const { return m_header; }
    // The count badge's text; empty while the badge is absent.
    QString countText() const;
    // The newest prompt in the collapsed header; empty while absent.
    QString previewText() const;
    // "chevron.down" while expanded, "chevron.up" while collapsed.
    QString chevronSymbol() const;
    // The rows, newest first; empty while collapsed.
    QList<Row *> rows() const { return m_rows; }
    // Present while expanded with no entry.
    QLabel *emptyState() const { return m_empty; }
    // Present while expanded with entries.
    QScrollArea *list() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshHeader();
    void rebuildBody();

    QPointer<TerminalViewModel> m_vm;
    ColorScheme m_scheme;
    QVBoxLayout *m_column;
    RowButton *m_header;
    SymbolLabel *m_clock;
    QLabel *m_title;
    CapsuleBadge *m_count;
    ElidingLabel *m_preview;
    SymbolLabel *m_chevron;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_empty = nullptr;
    QList<Row *> m_rows;
    ThemeInks m_inks;
};

} // namespace korvane
