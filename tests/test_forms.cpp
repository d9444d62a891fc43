#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "platform/forms.h"
#include "scriptedui.h"
#include "testutil.h"

namespace {

class Handlers : public QObject {
public:
    int after = 0;
    void Throws(TObject*) {
        StrToInt(QStringLiteral(" abc "));
        ++after;  // never reached
    }
    void Counts(TObject*) { ++after; }
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestUi().Clear();
        m_title = Application().Title();
        Application().SetTitle(QStringLiteral("Robna_e"));
    }
    void TearDown() override { Application().SetTitle(m_title); }
    QString m_title;
};

}  // namespace

TEST(ApplicationTitle, FileNameCutAtFirstDotAndLowered) {
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("C:\\Tools\\EDITOR.EXE")),
              QStringLiteral("Editor"));
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("/usr/bin/robna_e")),
              QStringLiteral("robna_e"));
    EXPECT_EQ(TApplication::TitleFromExeName(QStringLiteral("/opt/My.Tool.exe")),
              QStringLiteral("My"));
}

TEST_F(FormsTest, MessageBoxesCarryTheTitle) {
    Application().ShowMessage(QStringLiteral("すでに起動しています"));
    TestUi().Answers.push_back(IDYES);
    EXPECT_EQ(Application().MessageBox(QStringLiteral("q"), QStringLiteral("c"),
                                       MB_YESNO | MB_ICONQUESTION),
              IDYES);
    ASSERT_EQ(TestUi().Messages.size(), 2u);
    EXPECT_EQ(TestUi().Messages[0].Caption, QStringLiteral("Robna_e"));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK});
    EXPECT_EQ(TestUi().Messages[1].Caption, QStringLiteral("c"));
    EXPECT_EQ(TestUi().Messages[1].Flags, unsigned{MB_YESNO | MB_ICONQUESTION});
}

TEST_F(FormsTest, GuardShowsTheFailureAndTheProgramGoesOn) {
    Handlers h;
    QPushButton failing, working;
    Bind(&failing, &QPushButton::clicked, &h, &Handlers::Throws);
    Bind(&working, &QPushButton::clicked, &h, &Handlers::Counts);

    failing.click();
    working.click();

    EXPECT_EQ(h.after, 1);
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    const TMessageRequest& m = TestUi().Messages[0];
    EXPECT_EQ(m.Text, QStringLiteral("'abc' は整数ではありません."));
    EXPECT_EQ(m.Caption, QStringLiteral("Robna_e"));
    EXPECT_EQ(m.Flags, unsigned{MB_OK | MB_ICONSTOP});
}

TEST_F(FormsTest, HelpOpensAnExistingFileAndNamesAMissingOne) {
    QTemporaryDir dir;
    const QString help = dir.filePath(QStringLiteral("robna_e.HLP"));
    const QString old = Application().HelpFile();
    Application().SetHelpFile(help);

    Application().HelpContext(1);
    EXPECT_TRUE(TestUi().HelpCalls.empty());
    ASSERT_EQ(TestUi().Messages.size(), 1u);
    EXPECT_TRUE(TestUi().Messages[0].Text.contains(help));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_OK});

    WriteAll(help, "help");
    Application().HelpContext(1);
    ASSERT_EQ(TestUi().HelpCalls.size(), 1u);
    EXPECT_EQ(TestUi().HelpCalls[0].File, help);
    EXPECT_EQ(TestUi().HelpCalls[0].Context, 1);
    EXPECT_EQ(TestUi().Messages.size(), 1u);
    Application().SetHelpFile(old);
}
