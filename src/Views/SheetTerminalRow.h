#pragma once

#include "Models/AFKMode.h"
#include "Views/Theme.h"

#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace korvane {

class CapsuleBadge;
class ElidingLabel;
class SymbolLabel;

// One terminal of an autonomous run on the expanded status sheet: a status
// symbol, the title, the model it runs on, whether the brain is looking at it
// now and the pass that last judged it; below, its latest progress, its
// blocker and the checks the brain reported. Read-only.
class SheetTerminalRow : public QWidget {
    Q_OBJECT
public:
    // The header's symbol: the first that holds of done, blocked, working.
    enum class Glyph { complete, blocked, working };
    // The edge: blocked wins over supervising; being done does not count.
    enum class Edge { blocked, supervising, plain };

    static Glyph glyphOf(const AFKMode::TerminalAFKState &state);
    static Edge edgeOf(const AFKMode::TerminalAFKState &state);
    static QString symbolOf(Glyph glyph);

    explicit SheetTerminalRow(const Theme &theme, QWidget *parent = nullptr);

    // Shows a terminal's state, with the label of the model it runs on when
    // known. Does nothing when both are those shown.
    void setState(const AFKMode::TerminalAFKState &state, const std::optional<QString> &model);
    // Recoloured in place.
    void setTheme(const Theme &theme);
    const AFKMode::TerminalAFKState &state() const { return state_; }
    // Whether the model pill shows, and with which text.
    std::optional<QString> shownModel() const;
    QColor edgeColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showChecks();
    void paintInks();
    void tintGlyph();

    Theme theme_;
    AFKMode::TerminalAFKState state_;
    std::optional<QString> model_;
    bool shown_ = false;
    SymbolLabel *glyph_;
    QLabel *title_;
    CapsuleBadge *modelPill_;
    CapsuleBadge *supervisingPill_;
    QLabel *pass_;
    QLabel *progress_;
    QWidget *blockerLine_;
    QLabel *blocker_;
    SymbolLabel *blockerMark_;
    QWidget *checksLine_;
    QHBoxLayout *checks_;
    // One item per check, kept and reused as the checks change.
    struct CheckItem {
        QWidget *item;
        SymbolLabel *mark;
        ElidingLabel *name;
    };
    std::vector<CheckItem> checkItems_;
};

} // namespace korvane
