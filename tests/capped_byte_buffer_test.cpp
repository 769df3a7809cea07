#include "Services/CappedByteBuffer.h"
#include "Services/Text.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using korvane::CappedByteBuffer;

namespace {

QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char('a' + (i * 7 + seed) % 26);
    }
    return bytes;
}

// The storage stays within a quarter beyond the capacity, or what one
// append needs: a buffer per terminal must not hold twice what it keeps.
TEST(CappedByteBuffer, KeepsExactlyTheLastBytesHoweverTheyArriveInStorageBoundedByTheCapacity) {
    for (qsizetype chunk : {1, 7, 999, 1000, 2500}) {
        SCOPED_TRACE(chunk);
        CappedByteBuffer buffer(1000);
        QByteArray all;
        for (int i = 0; all.size() < 5000; ++i) {
            const QByteArray piece = pattern(chunk, i);
            buffer.append(piece);
            all += piece;
            ASSERT_EQ(buffer.bytes(), all.right(1000)) << "after " << all.size() << " bytes";
            ASSERT_LE(buffer.storageBytes(), std::max<qsizetype>(1250, 1000 + chunk)) << "after " << all.size();
        }
    }
}

// A capture without a limit is a buffer of the largest capacity: it keeps
// everything, and its room is worked out without overflowing.
TEST(CappedByteBuffer, WithoutALimitEverythingIsKept) {
    CappedByteBuffer buffer(std::numeric_limits<qsizetype>::max());
    QByteArray all;
    for (int i = 0; i < 40; ++i) {
        const QByteArray piece = pattern(999, i);
        buffer.append(piece);
        all += piece;
    }
    EXPECT_EQ(buffer.bytes(), all);
}

TEST(CappedByteBuffer, PlainOutputPastTheCaptureLimit) {
    CappedByteBuffer buffer(262144);
    QByteArray all;
    for (int i = 0; all.size() < 300000; ++i) {
        const QByteArray piece = pattern(4096, i);
        buffer.append(piece);
        all += piece;
    }
    EXPECT_EQ(buffer.bytes(), all.right(262144));
}

TEST(CappedByteBuffer, AppendsTextAsUtf8AndMayCutACharacter) {
    CappedByteBuffer buffer(5);
    buffer.appendUtf8(u"ab");
    EXPECT_EQ(buffer.bytes(), QByteArray("ab"));
    buffer.appendUtf8(u"\u00e9\u65e5");
    EXPECT_EQ(buffer.bytes(), QByteArray("\xc3\xa9\xe6\x97\xa5"));
    buffer.appendUtf8(u"\U0001F600");
    EXPECT_EQ(buffer.bytes(), QByteArray("\xa5\xf0\x9f\x98\x80"));
}

// Cut only where a whole character begins: the front never starts inside a
// character's bytes, between an emoji and its modifier, or before a mark.
TEST(CappedByteBuffer, CutsAtACharacterBoundaryWhenAskedTo) {
    const QString unit = QStringLiteral("ab\U0001F44D\U0001F3FDe\u0301\u0323\u65E5\n");
    const QString all = unit.repeated(200);
    for (qsizetype capacity : {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}) {
        SCOPED_TRACE(capacity);
        CappedByteBuffer buffer(capacity, CappedByteBuffer::Cut::CharacterBoundary);
        for (qsizetype at = 0; at < all.size(); at += 5) {
            buffer.appendUtf8(QStringView(all).sliced(at, std::min<qsizetype>(5, all.size() - at)));
        }
        const QByteArray kept = buffer.bytes();
        ASSERT_LE(kept.size(), capacity);
        ASSERT_GT(kept.size(), capacity - 16) << "no more than one character is given up";
        const QString text = QString::fromUtf8(kept);
        ASSERT_TRUE(all.endsWith(text));
        // Splitting there leaves every character whole.
        const QString before = all.first(all.size() - text.size());
        EXPECT_EQ(korvane::text::characterCount(all),
                  korvane::text::characterCount(before) + korvane::text::characterCount(text))
            << text.toStdString();
    }
}

} // namespace
