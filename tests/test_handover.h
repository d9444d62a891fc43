#pragma once

// What the hand-over tests of both systems share.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "platform/core/handover.h"

// A channel name of this test program's own, and the guard's folder in a
// fresh temporary folder.
class HandOverTest : public ::testing::Test {
public:
    // Runs this thread's events until done() or ms have passed.
    static void RunEventsUntil(const std::function<bool()>& done, int ms);

protected:
    HandOverTest();
    void SetUp() override;
    void TearDown() override;
    // Sends path from another start (a thread here) while the events of the
    // door run; with listenAfterMs the door opens only that long after the
    // send began. Whether the send says it was taken; what the door received.
    bool SendWhileListening(THandOver* door, const QString& path, int timeoutMs,
                            QStringList& received, int listenAfterMs = 0);

    QTemporaryDir m_dir;
    QString m_name;
};
