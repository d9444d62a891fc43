#pragma once

// What the guard's tests of both systems share.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

// A guard folder of the case's own where the guard is a file, and a guard
// name of the case's own where it is a name of the user's session.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir m_dir;
    QString m_name;
};
