#pragma once

#include "Services/WorkstreamKind.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace korvane {

// The fixed policy for planned projects: which agent tool and model does
// each kind of workstream, how the role is labelled, and why. It also keeps a
// small latency and price profile of the models it names.
class ModelRoutingTable {
public:
    ModelRoutingTable() = delete;

    // A published benchmark score backing a choice.
    struct Benchmark {
        std::optional<double> sweBenchVerified;
        std::optional<QString> source;
        std::optional<QString> asOf;

        friend bool operator==(const Benchmark &, const Benchmark &) = default;
    };

    // Latency and price of one model, as its vendor publishes them.
    struct Profile {
        // Ordered from quickest to slowest.
        enum class Latency { Fastest, Fast, Moderate, Slower };

        QString modelID;
        Latency latency = Latency::Moderate;
        // US dollars per million tokens.
        std::optional<double> inputPricePerMTok;
        std::optional<double> outputPricePerMTok;
        // Where the figures were read.
        QString source;
        // When they were read, as "YYYY-MM-DD".
        QString asOf;

        static QString latencyName(Latency latency);
        static std::optional<Latency> latencyFromName(QStringView name);

        friend bool operator==(const Profile &, const Profile &) = default;
    };

    struct Row {
        WorkstreamKind kind = WorkstreamKind::General;
        QString preferredProviderID;
        QString roleLabel;
        QString preferredModelLabel;
        QString rationale;
        std::optional<Benchmark> benchmark;
        std::optional<Profile> profile;

        friend bool operator==(const Row &, const Row &) = default;
    };

    // Keyed by a short model name ("opus-5", "sonnet-5", "haiku-4-5").
    static const QMap<QString, Profile> &claudeProfiles();
    // One row per workstream kind: ui, general, text.
    static const QList<Row> &rows();
    // The row for `kind`; the general row should a kind have none.
    static const Row &row(WorkstreamKind kind);
};

} // namespace korvane
