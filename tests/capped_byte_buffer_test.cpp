#include "Services/CappedByteBuffer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::CappedByteBuffer;

namespace {

QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char('a' + (i * 7 + seed) % 26);
    }
    return bytes;
}

TEST(CappedByteBuffer, KeepsExactlyTheLastBytesHoweverTheyArrive) {
    for (qsizetype chunk : {1, 7, 999, 1000, 2500}) {
        SCOPED_TRACE(chunk);
        CappedByteBuffer buffer(1000);
        QByteArray all;
        for (int i = 0; all.size() < 3000; ++i) {
            const QByteArray piece = pattern(chunk, i);
            buffer.append(piece);
            all += piece;
            ASSERT_EQ(buffer.bytes(), all.right(1000)) << "after " << all.size() << " bytes";
        }
    }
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

} // namespace
