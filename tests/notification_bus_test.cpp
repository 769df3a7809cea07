/*
 * Posts notifications on the one shared bus and checks that receivers get them before post()
 * returns, and that payloads other than text read as an empty string.
 */
#include "Services/HarnessNotifications.h"
#include "Services/NotificationBus.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>

using korvane::NotificationBus;

TEST(NotificationBus, PostReachesEveryReceiverAtOnce) {
    NotificationBus &bus = NotificationBus::shared();
    EXPECT_EQ(&bus, &NotificationBus::shared());
    QSignalSpy spy(&bus, &NotificationBus::posted);
    QStringList received;
    {
        // The receiver is the connection's context object, so leaving this block disconnects the
        // lambda. The spy outlives it and still counts the third post.
        QObject receiver;
        QObject::connect(&bus, &NotificationBus::posted, &receiver, [&](const QString &name, const QVariant &payload) {
            received << name + u'=' + NotificationBus::textOf(payload);
        });
        bus.post(korvane::harness::korvaneSendRaw, QStringLiteral("ls\r"));
        bus.post(korvane::harness::korvaneNewSession);
    }
    // A receiver that is gone is not called.
    bus.post(korvane::harness::korvaneStartAFK);
    EXPECT_EQ(received, (QStringList{"korvaneSendRaw=ls\r", "korvaneNewSession="}));
    ASSERT_EQ(spy.size(), 3);
    // A post without a payload delivers an invalid QVariant.
    EXPECT_FALSE(spy.at(1).at(1).isValid());
}

TEST(NotificationBus, APayloadThatIsNotTextReadsAsEmpty) {
    EXPECT_EQ(NotificationBus::textOf(QStringLiteral("goal")), QStringLiteral("goal"));
    EXPECT_EQ(NotificationBus::textOf(QVariant()), QString());
    // QVariant could convert a number or a byte array to a string; textOf() does not.
    EXPECT_EQ(NotificationBus::textOf(42), QString());
    EXPECT_EQ(NotificationBus::textOf(QByteArray("bytes")), QString());
}
