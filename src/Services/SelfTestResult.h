#pragma once

#include <QList>
#include <QString>

namespace korvane {

// The model's verdict on one feature of a finished web app.
struct FeatureVerdict {
    QString name; // 1 to 80 characters
    bool passed = false;
    QString note; // 0 to 160 characters, as the model wrote it

    bool operator==(const FeatureVerdict &) const = default;
};

// The finished-site self-test's judgement: a verdict per feature and, when
// something failed, the brief that tells the coding agent what to fix.
struct SelfTestResult {
    QList<FeatureVerdict> features; // 1 to 12, in the model's order
    QString fixBrief;               // at most 800 characters; empty when all passed

    bool operator==(const SelfTestResult &) const = default;
};

} // namespace korvane
