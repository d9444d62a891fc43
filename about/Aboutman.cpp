#include "about/Aboutman.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "about/aboutres.h"
#include "about/credits.h"
#include "platform/widgets/accessible.h"
#include "platform/widgets/forms.h"

namespace {

const QString kPlacementKey = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

constexpr int kModalCancel = 2;  // the modal result OK leaves, as a cancel always has
constexpr int kTickMs = 100;

const QColor kShadowColour(128, 128, 128);
const QColor kTextColour(0, 0, 0);

// The form description carries no pixel sizes, so they are set here.
constexpr int kFormFontPx = 12;
constexpr int kHeadingFontPx = 15;
constexpr int kMemoFontPx = 15;

QFont WithPixelSize(QFont font, int px) {
    font.setPixelSize(px);
    return font;
}

}  // namespace

TfrmAboutMan::TfrmAboutMan(QWidget* owner) : QDialog(owner), m_placement(this) {
    InitAboutResources();
    setupUi(this);
    setFont(WithPixelSize(font(), kFormFontPx));
    Label1->setFont(WithPixelSize(Label1->font(), kHeadingFontPx));
    Memo1->setFont(WithPixelSize(Memo1->font(), kMemoFontPx));

    // A fixed dialog frame: title and close box only, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(344, 302);

    // The pictures by what they show.
    Image2->setAccessibleName(QStringLiteral("QELのマークを映したモニター"));
    imgBack->setAccessibleName(QStringLiteral("QELのマークの背景"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    Bind(Timer1, &QTimer::timeout, this, &TfrmAboutMan::Timer1Timer);
    Bind(Button1, &QPushButton::clicked, this, &TfrmAboutMan::Button1Click);

    GuardedCall([this] { FormCreate(this); });
}

TfrmAboutMan::~TfrmAboutMan() = default;

int TfrmAboutMan::FontPixelHeight(const QFont& font) {
    const int px = font.pixelSize();
    return px > 0 ? px : QFontInfo(font).pixelSize();
}

QStringList TfrmAboutMan::MemoLines() const {
    const QString text = Memo1->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n')) lines.removeLast();
    return lines;
}

void TfrmAboutMan::FormCreate(TObject*) {
    RestoreWindowPlacement(m_placement, kPlacementKey);
    CreditsTop = 0;

    // Taking the memo's pixel height rather than its point size keeps the
    // pitch at 19 whatever the screen's logical resolution.
    pbxView->Bitmap();  // the first use of the surface gives it its bitmap
    QFont viewFont = pbxView->CanvasFont();
    viewFont.setFamily(Memo1->font().family());
    viewFont.setPixelSize(FontPixelHeight(Memo1->font()));
    viewFont.setItalic(true);
    // Whole pixels only, so the text is pure black and its shadow pure grey.
    viewFont.setStyleStrategy(QFont::NoAntialias);
    pbxView->SetCanvasFont(viewFont);

    // The credits move too fast to be read from the screen by a reader:
    // they are offered whole, line by line, without the indenting blanks.
    QStringList credits;
    for (const QString& line : MemoLines()) {
        const QString text = Trim(line);
        if (!text.isEmpty()) credits << text;
    }
    SetAccessibleText(pbxView, credits.join(u'\n'), QAccessible::StaticText);
    pbxView->setAccessibleName(QStringLiteral("クレジット"));

    Timer1->setInterval(kTickMs);
    Timer1->start();
}

// The background in the bitmap's own format and pixel ratio, made again
// only when either changes, so the wipe is a straight copy of rows.
const QImage& TfrmAboutMan::BackgroundFor(const QImage& bitmap) {
    const QPixmap& picture = imgBack->pixmap();
    if (m_back.isNull() || m_backKey != picture.cacheKey() || m_back.format() != bitmap.format() ||
        m_back.devicePixelRatio() != bitmap.devicePixelRatio()) {
        const qreal ratio = bitmap.devicePixelRatio();
        m_back = picture.toImage()
                     .convertToFormat(bitmap.format())
                     .scaled(picture.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_back.setDevicePixelRatio(ratio);
        m_backKey = picture.cacheKey();
    }
    return m_back;
}

// Each line laid out once, at its first drawing, for the font and the
// painter's scale it is drawn with; it is still drawn, shadow and text, on
// every tick.
const QStaticText& TfrmAboutMan::ShapedLine(int index, const QString& text, const QFont& font) {
    if (m_shapedFont != font) {
        m_shaped.clear();
        m_shapedFont = font;
    }
    if (index >= m_shaped.size()) m_shaped.resize(index + 1);
    QStaticText& shaped = m_shaped[index];
    if (shaped.text() != text) {
        shaped.setText(text);
        shaped.setTextFormat(Qt::PlainText);
    }
    return shaped;
}

void TfrmAboutMan::Timer1Timer(TObject*) {
    QImage& bitmap = pbxView->Bitmap();
    const QFont font = pbxView->CanvasFont();
    const int pitch = Credits::Pitch(FontPixelHeight(font));
    const QImage& back = BackgroundFor(bitmap);

    QPainter p(&bitmap);
    // Wipe the last frame with a plain copy of the background.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect whole(0, 0, pbxView->width(), pbxView->height());
    const qreal ratio = back.devicePixelRatio();
    p.drawImage(whole, back, QRectF(0, 0, whole.width() * ratio, whole.height() * ratio));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Text goes on without filling its background; the point given is the
    // top left of each line.
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(font);
    // The rows a line and its shadow may touch, with a little to spare for
    // glyphs that reach out of the face's box.
    const int spare = 2;
    const int rows = qMax(pitch, p.fontMetrics().height()) + Credits::ShadowShift + 2 * spare;
    QRect drawn;
    const QStringList lines = MemoLines();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const int y = int(Credits::LineY(i, pitch, CreditsTop));
        const QStaticText& shaped = ShapedLine(i, lines[i], font);
        p.setPen(kShadowColour);
        p.drawStaticText(Credits::TextX + Credits::ShadowShift, y + Credits::ShadowShift, shaped);
        p.setPen(kTextColour);
        p.drawStaticText(Credits::TextX, y, shaped);
        const QRect band(0, y - spare, whole.width(), rows);
        drawn |= band & whole;
    }
    p.end();

    CreditsTop = Credits::NextTop(CreditsTop, lines.size(), pitch);
    // Only the rows that held text before or hold it now look any different.
    pbxView->update(m_ticked ? drawn | m_lastDrawn : whole);
    m_lastDrawn = drawn;
    m_ticked = true;
}

void TfrmAboutMan::Button1Click(TObject*) { done(kModalCancel); }

void TfrmAboutMan::FormClose(TObject*) { SaveWindowPlacement(m_placement, kPlacementKey); }

void TfrmAboutMan::done(int result) {
    // Only a shown window is closed; a done() on a hidden one is no closing.
    if (isVisible()) GuardedCall([this] { FormClose(this); });
    QDialog::done(result);
}
