#include <gtest/gtest.h>

#include <QCoreApplication>

// The entry of the test programs that need no window system.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
