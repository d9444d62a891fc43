#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QStaticText>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "about/viewimage.h"
#include "placement/placement.h"
#include "platform/core/sysutils.h"
#include "ui_Aboutman.h"

// The About window: a small picture, the heading and the credits scrolling
// up over a background picture, each line in black with a grey shadow. The
// editor window makes a new one for each showing and destroys it afterwards.
class TfrmAboutMan : public QDialog, public Ui::frmAboutMan {
    Q_OBJECT

public:
    // Builds the window from its form description, then runs FormCreate.
    explicit TfrmAboutMan(QWidget* owner);
    ~TfrmAboutMan() override;

    // The controls come from the form description: imgBack (hidden) holds the
    // background picture, pbxView is the 300 x 200 view the credits run in,
    // Memo1 (hidden) holds the credits text.
    QTimer* Timer1;  // disabled until FormCreate starts it

    // Handlers; Sender is not used.
    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void Button1Click(TObject* Sender);
    // Runs once on every way the window is closed (OK, the close box, Escape).
    void FormClose(TObject* Sender);

    // The scroll position the next tick draws with.
    int CreditsPosition() const { return CreditsTop; }
    // The memo's lines as the animation reads them: a final line break ends
    // the last line rather than starting an empty one, and an empty memo has none.
    QStringList MemoLines() const;

    // The font height in pixels the line pitch is worked out from.
    static int FontPixelHeight(const QFont& font);

protected:
    // Every way of closing a dialog ends here; FormClose runs before the window hides.
    void done(int result) override;

private:
    const QImage& BackgroundFor(const QImage& bitmap);
    const QStaticText& ShapedLine(int index, const QString& text, const QFont& font);

    int CreditsTop = 0;  // top of credits line 0 relative to the view's top
    TFormPlacement m_placement;

    // What the ticks keep between them to draw quickly; never what is drawn.
    QImage m_back;
    qint64 m_backKey = 0;
    QVector<QStaticText> m_shaped;
    QFont m_shapedFont;
    QRect m_lastDrawn;      // the rows the last tick drew text into
    bool m_ticked = false;  // the first tick repaints the whole view
};
