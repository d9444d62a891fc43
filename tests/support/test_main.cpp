#include <gtest/gtest.h>

#include <QApplication>

#include "platform/widgets/appstyle.h"
#include "platform/widgets/forms.h"
#include "scriptedui.h"

int main(int argc, char** argv) {
    // Tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Application().Initialize();
    UseProgramStyle();  // the windows are tested in the look they have in use
    SetUserInterface(&TestUi());
    return RUN_ALL_TESTS();
}
