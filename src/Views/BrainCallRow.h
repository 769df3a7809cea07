#pragma once

#include "Services/BrainConsole.h"
#include "Views/RoundedPlate.h"
#include "Views/Theme.h"

#include <QSet>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace korvane {

class CapsuleBadge;
class ElidingLabel;
class RowButton;
class StateDot;
class SymbolLabel;

// One row of the Brain console's call list: a line that sums up one model
// call (status, feature, the prompt's first line, tokens, duration) and, when
// the console opens it, the call's usage, its prompt and its reply, each with
// a copy button and cut to 1200 characters until unfolded.
//
// A click on the summary line asks the console to open or close the row; the
// opened part takes its own clicks. Which texts are unfolded belongs to the
// row and lasts as long as the row, through its call finishing.
class BrainCallRow : public RoundedPlate {
    Q_OBJECT
public:
    static constexpr int kFirstLineMax = 90;
    static constexpr int kFieldCut = 1200;
    static inline const QString kPromptField = QStringLiteral("PROMPT");
    static inline const QString kReplyField = QStringLiteral("REPLY");

    BrainCallRow(const BrainCall &call, bool expanded, std::function<void()> onToggle, const Theme &theme,
                 QWidget *parent = nullptr);

    const BrainCall &call() const { return call_; }
    bool expanded() const { return expanded_; }
    const QSet<QString> &expandedFields() const { return expandedFields_; }

    // A newer value of the same call: redrawn in place, unfolded texts kept.
    void setCall(const BrainCall &call);
    void setExpanded(bool expanded);
    // Recoloured in place; the opened part is drawn again in the new colours.
    void setTheme(const Theme &theme);

private:
    void paintLine();
    void updateLine();
    void rebuildSection();
    QWidget *usageBreakdown(const BrainUsage &usage, QWidget *parent) const;
    QWidget *field(const QString &label, const QString &text, bool mono, QWidget *parent);
    void toggleField(const QString &label, bool unfoldedAsDrawn);

    BrainCall call_;
    bool expanded_;
    std::function<void()> onToggle_;
    Theme theme_;
    QSet<QString> expandedFields_;

    QVBoxLayout *column_;
    RowButton *line_;
    StateDot *dot_;
    CapsuleBadge *featureBadge_;
    ElidingLabel *firstLine_;
    QLabel *tokens_;
    QLabel *duration_;
    SymbolLabel *chevron_;
    QWidget *section_ = nullptr;
};

} // namespace korvane
