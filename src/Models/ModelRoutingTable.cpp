/*
 * Keeps the routing policy in two static tables that are built on first use and shared read-only
 * afterwards. Building the rows looks up their profiles by key, so the first call of rows() also
 * builds the profile map, while the map never needs the rows. A lookup by workstream kind scans
 * the short list and falls back to one row by its position, which makes the order of the rows part
 * of the policy.
 */
#include "Models/ModelRoutingTable.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

using Latency = ModelRoutingTable::Profile::Latency;

// Serves latencyName and latencyFromName alike, so both directions agree. A new latency needs an
// entry here and a larger count.
constexpr EnumNames<Latency, 4> kLatencyNames{{{
    {Latency::Fastest, u"fastest"},
    {Latency::Fast, u"fast"},
    {Latency::Moderate, u"moderate"},
    {Latency::Slower, u"slower"},
}}};

// Built during static initialisation and copied into each profile, so no other file's static
// initialiser should be the first to ask for the tables.
const QString kModelsOverview = QStringLiteral("https://docs.anthropic.com/en/docs/about-claude/models/overview");

// Fills Profile by position, so the arguments must follow its field order; swapped prices would
// still compile. Source and date are shared: after updating one model's figures, check the others
// too before changing the date.
ModelRoutingTable::Profile profile(const char *modelID, Latency latency, double input, double output) {
    return {QString::fromLatin1(modelID), latency, input, output, kModelsOverview, QStringLiteral("2026-07-28")};
}

// Gives a copy, or nothing for an unknown key. A key misspelt in rows() therefore shows up only as
// a row without a profile.
std::optional<ModelRoutingTable::Profile> profileNamed(const QString &key) {
    const auto &profiles = ModelRoutingTable::claudeProfiles();
    const auto found = profiles.constFind(key);
    if (found == profiles.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace

QString ModelRoutingTable::Profile::latencyName(Latency latency) {
    return kLatencyNames.name(latency);
}

std::optional<ModelRoutingTable::Profile::Latency> ModelRoutingTable::Profile::latencyFromName(QStringView name) {
    return kLatencyNames.value(name);
}

const QMap<QString, ModelRoutingTable::Profile> &ModelRoutingTable::claudeProfiles() {
    // rows() finds its profiles by these keys, so a renamed key must change there too.
    static const QMap<QString, Profile> profiles{
        {QStringLiteral("opus-5"), profile("claude-opus-5", Latency::Moderate, 5.0, 25.0)},
        {QStringLiteral("sonnet-5"), profile("claude-sonnet-5", Latency::Fast, 3.0, 15.0)},
        {QStringLiteral("haiku-4-5"), profile("claude-haiku-4-5", Latency::Fastest, 1.0, 5.0)},
    };
    return profiles;
}

const QList<ModelRoutingTable::Row> &ModelRoutingTable::rows() {
    // The rationale texts repeat prices and tiers from the profiles as plain words; nothing keeps
    // the two in step, so change both together.
    static const QList<Row> table{
        Row{
            .kind = WorkstreamKind::Ui,
            .preferredProviderID = QStringLiteral("claude"),
            .roleLabel = QStringLiteral("web frontend"),
            .preferredModelLabel = QStringLiteral("Claude Sonnet 5"),
            .rationale = QStringLiteral("Fast tier (vendor-published: Fast, $3/$15 per MTok). UI work is many short "
                                        "iterations, so throughput matters more than peak reasoning."),
            .benchmark = std::nullopt,
            .profile = profileNamed(QStringLiteral("sonnet-5")),
        },
        Row{
            .kind = WorkstreamKind::General,
            .preferredProviderID = QStringLiteral("claude"),
            .roleLabel = QStringLiteral("logic & backend"),
            .preferredModelLabel = QStringLiteral("Claude Opus 5"),
            .rationale = QStringLiteral("Flagship tier (vendor-published: Moderate, $5/$25 per MTok; Anthropic "
                                        "positions it for complex agentic coding). State and API mistakes cost most."),
            .benchmark = std::nullopt,
            .profile = profileNamed(QStringLiteral("opus-5")),
        },
        Row{
            .kind = WorkstreamKind::Text,
            .preferredProviderID = QStringLiteral("codex"),
            .roleLabel = QStringLiteral("text & content"),
            .preferredModelLabel = QStringLiteral("GPT-5 Codex"),
            .rationale = QStringLiteral("Product choice: routing copy/data to a second CLI parallelises the run and "
                                        "keeps each agent in one lane. Not a benchmark claim."),
            .benchmark = std::nullopt,
            .profile = std::nullopt,
        },
    };
    return table;
}

// The reference points into the static table and stays valid for the life of the process.
const ModelRoutingTable::Row &ModelRoutingTable::row(WorkstreamKind kind) {
    const QList<Row> &table = rows();
    for (const Row &candidate : table) {
        if (candidate.kind == kind) {
            return candidate;
        }
    }
    // Index 1 is the General row. Moving rows or inserting one before it changes the fallback.
    return table.at(1);
}

} // namespace korvane
