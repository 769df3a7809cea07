# Precompiled headers: nearly every file of ours pulls in the same Qt and
# standard headers, and parsing them was most of a compile. Each target family
# builds one header set; test programs and benchmarks reuse the one their
# support library built, so it is parsed once per family, not once per file.
set(KORVANE_PRECOMPILED_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <optional> <string> <string_view>
  <utility> <variant> <vector>)
set(KORVANE_PRECOMPILED_QT
  <QByteArray> <QColor> <QCoreApplication> <QDateTime> <QDir> <QFile>
  <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QStringView>
  <QTimer> <QUuid> <QVariant>
  <QApplication> <QEvent> <QFont> <QFontMetricsF> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QPointF> <QPushButton>
  <QRectF> <QScrollArea> <QToolButton> <QVBoxLayout> <QVariantAnimation>
  <QWidget> <QAbstractButton>)
set(KORVANE_PRECOMPILED_TEST
  <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy> <QTemporaryDir>
  <QProcess> <QElapsedTimer> <QImage>)

function(korvane_precompile target)
  target_precompile_headers(${target} PRIVATE ${KORVANE_PRECOMPILED_STD} ${KORVANE_PRECOMPILED_QT} ${ARGN})
endfunction()
