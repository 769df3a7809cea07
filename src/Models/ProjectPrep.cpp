/*
 * Tracks preparation as a list of stages that is filled once and then updated by name. The current
 * stage and the fraction are worked out from that list on each call, so there is no second value
 * to keep in step.
 */
#include "Models/ProjectPrep.h"

namespace korvane {

ProjectPrep ProjectPrep::initial(const QString &brief) {
    ProjectPrep prep;
    prep.brief = brief;
    // advance() matches these texts exactly, so rewording one means changing its callers too.
    for (const char *name : {"Analyzing requirements", "Creating plan document", "Deriving testing loop",
                             "Preparing device pool", "Provisioning terminals", "Launching agents"}) {
        prep.stages.append(Stage{QString::fromUtf8(name), Stage::State::pending, std::nullopt});
    }
    return prep;
}

void ProjectPrep::advance(const QString &name, Stage::State state, const std::optional<QString> &detail) {
    for (Stage &stage : stages) {
        if (stage.name == name) {
            // No order is enforced: a stage may move back, and several may run at once.
            stage.state = state;
            if (detail) {
                stage.detail = detail;
            }
            return;
        }
    }
}

std::optional<QString> ProjectPrep::currentStageName() const {
    for (const Stage &stage : stages) {
        if (stage.state == Stage::State::running) {
            return stage.name;
        }
    }
    return std::nullopt;
}

double ProjectPrep::fraction() const {
    if (stages.isEmpty()) {
        return 0;
    }
    qsizetype done = 0;
    for (const Stage &stage : stages) {
        // A running stage counts for nothing yet: three done of six give 0.5.
        done += stage.state == Stage::State::done ? 1 : 0;
    }
    return static_cast<double>(done) / static_cast<double>(stages.size());
}

} // namespace korvane
