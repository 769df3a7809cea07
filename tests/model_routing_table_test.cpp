/*
 * Pins what the model routing table hands out: provider, role label and profile for a workstream
 * kind, the latency order of the profiles, and the name lookups around them. The last test writes
 * the rows out as text and compares them with a golden file, so a changed table text needs the
 * same change there.
 */
#include "Models/ModelRoutingTable.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>

using korvane::ModelRoutingTable;
using korvane::WorkstreamKind;
using Latency = ModelRoutingTable::Profile::Latency;

TEST(ModelRoutingTable, RoutesEachWorkstreamKind) {
    EXPECT_EQ(ModelRoutingTable::row(WorkstreamKind::Ui).roleLabel, QStringLiteral("web frontend"));
    EXPECT_EQ(ModelRoutingTable::row(WorkstreamKind::Ui).profile->modelID, QStringLiteral("claude-sonnet-5"));
    EXPECT_EQ(ModelRoutingTable::row(WorkstreamKind::General).roleLabel, QStringLiteral("logic & backend"));
    EXPECT_EQ(ModelRoutingTable::row(WorkstreamKind::General).profile->modelID, QStringLiteral("claude-opus-5"));

    const ModelRoutingTable::Row &text = ModelRoutingTable::row(WorkstreamKind::Text);
    EXPECT_EQ(text.roleLabel, QStringLiteral("text & content"));
    EXPECT_EQ(text.preferredProviderID, QStringLiteral("codex"));
    // A row may have no profile, as here, so code that reads modelID has to test for it first.
    EXPECT_FALSE(text.profile.has_value());

    for (const ModelRoutingTable::Row &row : ModelRoutingTable::rows()) {
        EXPECT_FALSE(row.benchmark.has_value());
    }
}

TEST(ModelRoutingTable, ProfilesOrderByLatency) {
    QList<std::pair<QString, ModelRoutingTable::Profile>> profiles;
    for (auto it = ModelRoutingTable::claudeProfiles().begin(); it != ModelRoutingTable::claudeProfiles().end(); ++it) {
        profiles.append({it.key(), it.value()});
    }
    // std::sort promises no order between equal items, so the positions checked below rely on the
    // three latencies being different.
    std::sort(profiles.begin(), profiles.end(),
              [](const auto &a, const auto &b) { return a.second.latency < b.second.latency; });
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0].first, QStringLiteral("haiku-4-5"));
    EXPECT_EQ(profiles[1].first, QStringLiteral("sonnet-5"));
    EXPECT_EQ(profiles[2].first, QStringLiteral("opus-5"));

    EXPECT_EQ(ModelRoutingTable::Profile::latencyFromName(u"moderate"), Latency::Moderate);
    // Lookups by name are case-sensitive: a wrong capital gives nullopt, not a default.
    EXPECT_EQ(ModelRoutingTable::Profile::latencyFromName(u"Moderate"), std::nullopt);
    EXPECT_EQ(ModelRoutingTable::Profile::latencyName(Latency::Slower), QStringLiteral("slower"));
    EXPECT_EQ(korvane::workstreamKindFromName(u"ui"), WorkstreamKind::Ui);
    EXPECT_EQ(korvane::workstreamKindFromName(u"UI"), std::nullopt);
}

TEST(ModelRoutingTable, RowsDifferingOnlyInRationaleDiffer) {
    ModelRoutingTable::Row row = ModelRoutingTable::row(WorkstreamKind::Ui);
    EXPECT_EQ(row, ModelRoutingTable::row(WorkstreamKind::Ui));
    row.rationale += u'.';
    EXPECT_NE(row, ModelRoutingTable::row(WorkstreamKind::Ui));
}

// Every text of the table as it must read, byte for byte.
TEST(ModelRoutingTable, TextsAreTheGoldenOnes) {
    QStringList described;
    for (const ModelRoutingTable::Row &row : ModelRoutingTable::rows()) {
        // The multi-argument arg() fills the places in one pass, so a percent sign and digit
        // inside a rationale would stay as text.
        described << QStringLiteral("kind: %1\ntool: %2\nrole: %3\nmodel label: %4\nmodel: %5\nrationale: %6\n")
                         .arg(korvane::workstreamKindName(row.kind), row.preferredProviderID, row.roleLabel,
                              row.preferredModelLabel, row.profile ? row.profile->modelID : QStringLiteral("-"),
                              row.rationale);
    }
    QStringList golden;
    // Each described entry ends in a line feed and the join adds another, so the golden file needs
    // a blank line between entries and a line feed at its end.
    for (const QString &line : korvane::test::readTestData("golden/routing-table.txt").split(u'\n')) {
        if (!line.startsWith(u'#')) {
            golden << line;
        }
    }
    // Splitting an empty text still yields one empty item, so a size of 1 means nothing was read.
    ASSERT_GT(golden.size(), 1);
    EXPECT_EQ(described.join(u'\n'), golden.join(u'\n'));
}
