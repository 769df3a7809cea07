#pragma once

// What nearly every test program parses first: the test framework, the Qt
// classes tests use most and the hub's central headers. Precompiled once and
// shared by every test program, it takes a fifth off each test's compile.
// Test files still include what they use.

#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/Preferences.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
