#include "platform/core/pathsplit.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/widgets/forms.h"

// The splitting rules themselves are tabled with the backup names made from
// them; the help file is the other name built from the same parts.

namespace {

struct HelpCase {
    const char* Name;
    QString ExePath;
    QString HelpFile;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.Name; }

const HelpCase kHelpCases[] = {
    {"WindowsExe", R"(C:\Tools\EDIT.EXE)", R"(C:\Tools\EDIT.HLP)"},
    {"DotInFolderOnly", R"(C:\a.b\tool)", R"(C:\a.b\tool.HLP)"},
    {"DotsInBase", R"(C:\x\my.tool.exe)", R"(C:\x\my.tool.HLP)"},
    {"LinuxBinary", "/usr/local/bin/robna_e", "/usr/local/bin/robna_e.HLP"},
    {"LinuxDottedFolder", "/opt/robna.e/bin/robna_e.bin", "/opt/robna.e/bin/robna_e.HLP"},
};

class HelpCases : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpCases, ReplacesTheExtension) {
    EXPECT_EQ(TApplication::HelpFileFromExeName(GetParam().ExePath), GetParam().HelpFile);
}

INSTANTIATE_TEST_SUITE_P(Table, HelpCases, ::testing::ValuesIn(kHelpCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
