#include "editor/Unit1.h"

#include "platform/forms.h"

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("ろびなＰＡＬＳ"));
    resize(427, 494);
    Application().SetHelpFile(TApplication::HelpFileFromExeName(Application().ExeName()));
}
