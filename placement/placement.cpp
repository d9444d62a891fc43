#include "placement/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>
#include <exception>

#include "placement/screenfit.h"
#include "platform/core/registry.h"
#include "platform/widgets/desktop.h"

void RestoreWindowPlacement(TPlacementWindow& window, const QString& keyPath,
                            TPlacementText* text) {
    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    reg.OpenKey(keyPath, false);
    try {
        // Each value is applied as soon as it is read: a failure later on
        // leaves the earlier ones in place and the window centred.
        window.SetTop(reg.ReadInteger(QStringLiteral("Top")));
        window.SetLeft(reg.ReadInteger(QStringLiteral("Left")));
        window.SetWidth(reg.ReadInteger(QStringLiteral("Width")));
        window.SetHeight(reg.ReadInteger(QStringLiteral("Height")));
        window.SetPosition(poDesigned);
    } catch (const std::exception&) {
        // A missing or unusable placement is no reason to bother the user.
    }
    if (text) {
        try {
            text->Value = reg.ReadString(text->Name);
        } catch (const std::exception&) {
            text->Value.clear();
        }
    }
    reg.CloseKey();
}

void SaveWindowPlacement(TPlacementWindow& window, const QString& keyPath,
                         const TPlacementText* text) {
    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    reg.OpenKey(keyPath, true);
    try {
        reg.WriteInteger(QStringLiteral("Top"), window.Top());
        reg.WriteInteger(QStringLiteral("Left"), window.Left());
        reg.WriteInteger(QStringLiteral("Width"), window.Width());
        reg.WriteInteger(QStringLiteral("Height"), window.Height());
        if (text && !text->Value.isEmpty()) reg.WriteString(text->Name, text->Value);
    } catch (const std::exception&) {
        // A placement that cannot be stored must never keep a window open.
    }
    // The four values reach the store here, in one rewrite; a store that
    // refuses them is as silent as a refused write.
    reg.CloseKey();
}

namespace {

// How long the first show waits for the window manager to tell the frame.
constexpr int kFrameWaitMs = 50;

}  // namespace

class TFormPlacement::TShowWatcher : public QObject {
public:
    explicit TShowWatcher(TFormPlacement& owner) : m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        m_owner.Watch(watched, event);
        return false;
    }

private:
    TFormPlacement& m_owner;
};

TFormPlacement::TFormPlacement(QWidget* window)
    : m_window(window), m_watcher(std::make_unique<TShowWatcher>(*this)) {
    if (!window) return;
    // A window that is on the screen already has its frame: no need to wait.
    m_shown = window->isVisible();
    window->installEventFilter(m_watcher.get());
}

TFormPlacement::~TFormPlacement() {
    if (m_window) {
        m_window->removeEventFilter(m_watcher.get());
        if (QWindow* handle = m_window->windowHandle()) handle->removeEventFilter(m_watcher.get());
    }
}

QMargins TFormPlacement::Margins() const {
    const QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    const QMargins live = handle ? handle->frameMargins() : QMargins();
    return live.isNull() ? m_foretold : live;
}

void TFormPlacement::Watch(QObject* watched, QEvent* event) {
    if (!m_window) return;
    if (watched == m_window && event->type() == QEvent::Show &&
        !static_cast<QShowEvent*>(event)->spontaneous()) {
        if (!m_shown) {
            m_shown = true;
            m_settling = true;
            // What the window has before any value is applied is its
            // layout's own size; the title bar is what the window system
            // reports now, or assumed until it has framed the window, and
            // stays so for the expose, so that the choice between the stored
            // place and a centred one is made once.
            m_least = m_window->size();
            // Where the window manager tells the frame it will give, the
            // window gets its final size now, not at its first expose.
            if (Margins().isNull())
                m_foretold = FrameBeforeShow(m_window->windowHandle(), kFrameWaitMs);
            m_caption = Margins().top();
            if (QWindow* handle = m_window->windowHandle())
                handle->installEventFilter(m_watcher.get());
            // The window is being shown: its geometry is still taken from the
            // widget, so place it through the widget.
            const QRect target = Target();
            PlaceOuter(target);
            // Not mapped yet, so no window manager has framed it: ask for the
            // frame's position as well, which a window manager gives the
            // frame it adds and a bare X server the window itself. The window
            // then comes up where it belongs instead of a frame's height off.
            QWindow* handle = m_window->windowHandle();
            if (handle && Margins().isNull()) handle->setFramePosition(target.topLeft());
        } else if (m_position == poScreenCenter) {
            Centre();
        }
    } else if (m_settling && watched == m_window->windowHandle() &&
               event->type() == QEvent::Expose && m_window->windowHandle()->isExposed()) {
        m_settling = false;
        watched->removeEventFilter(m_watcher.get());
        Settle();
        // From now on the window system reports the frame itself.
        m_foretold = {};
    }
}

// On the screen at last, with the frame the window system gives it: a frame
// that turned out other than assumed, or a window system that kept the
// window from where it was asked to go, gets the same values once more,
// through the client geometry with the frame now known. (Asking for the
// frame's position again does not do: a window manager takes a frame
// position equal to where the client already stands for no move at all.)
void TFormPlacement::Settle() {
    const QRect target = Target();
    if (Outer() == target) return;
    PlaceOuter(target);
}

// The outer rectangle the values ask for, with the frame as it is known now;
// what was not set stays as the window has it. Whatever the values, the
// frame fits the screens: a complete placement stays where it is while the
// window can be reached there, and is centred on the nearest screen when not.
QRect TFormPlacement::Target() const {
    const QRect now = Outer();
    TFrameRequest request =
        Request(m_position == poDesigned ? TFitRule::Reachable : TFitRule::Centred);
    request.Left = m_left.value_or(now.left());
    request.Top = m_top.value_or(now.top());
    request.Width = m_width.value_or(now.width());
    request.Height = m_height.value_or(now.height());
    return FitFrame(Areas(), request).Frame;
}

// What every fit of this window shares: its layout's outer size, its title
// bar and its own screen.
TFrameRequest TFormPlacement::Request(TFitRule rule) const {
    TFrameRequest request;
    request.Rule = rule;
    const QMargins m = Margins();
    if (m_least) request.Least = m_least->grownBy(m);
    request.Caption = m_caption;
    request.Home = int(QGuiApplication::screens().indexOf(m_window->screen()));
    return request;
}

QList<QRect> TFormPlacement::Areas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    return areas;
}

// The live frame with one value changed: taken in 64 bits and kept from
// running past the range of a coordinate, the size bounded by the screen.
QRect TFormPlacement::Changed(std::optional<int> left, std::optional<int> top,
                              std::optional<int> width, std::optional<int> height) const {
    const QRect now = Outer();
    TFrameRequest request = Request(TFitRule::Exact);
    request.Left = left.value_or(now.left());
    request.Top = top.value_or(now.top());
    request.Width = width.value_or(now.width());
    request.Height = height.value_or(now.height());
    return FitFrame(Areas(), request).Frame;
}

// The outer rectangle from the client geometry and the margins the window
// system reports now (QWidget's own frame strut is cached and may lag behind
// a window manager that has just framed the window).
QRect TFormPlacement::Outer() const { return m_window->geometry().marginsAdded(Margins()); }

// Places the frame's outer rectangle through the client geometry, which the
// widget takes at once.
void TFormPlacement::PlaceOuter(const QRect& outer) {
    const QRect client = outer.marginsRemoved(Margins());
    m_window->setGeometry(client.x(), client.y(), qMax(0, client.width()),
                          qMax(0, client.height()));
}

void TFormPlacement::Centre() {
    const QRect outer = Outer();
    TFrameRequest request = Request(TFitRule::Centred);
    request.Width = outer.width();
    request.Height = outer.height();
    PlaceOuter(FitFrame(Areas(), request).Frame);
}

int TFormPlacement::Top() const {
    if (!m_window) return m_top.value_or(0);
    return Live() ? Outer().top() : m_top.value_or(Outer().top());
}

int TFormPlacement::Left() const {
    if (!m_window) return m_left.value_or(0);
    return Live() ? Outer().left() : m_left.value_or(Outer().left());
}

int TFormPlacement::Width() const {
    if (!m_window) return m_width.value_or(0);
    return Live() ? Outer().width() : m_width.value_or(Outer().width());
}

int TFormPlacement::Height() const {
    if (!m_window) return m_height.value_or(0);
    return Live() ? Outer().height() : m_height.value_or(Outer().height());
}

// Once shown, a move or resize by the program is final: stop waiting for
// the frame so the first expose does not undo it. Each writer keeps the
// other three values as they are.
void TFormPlacement::SetTop(int v) {
    m_top = v;
    if (!Live() || !m_window) return;
    m_settling = false;
    PlaceOuter(Changed({}, v, {}, {}));
}

void TFormPlacement::SetLeft(int v) {
    m_left = v;
    if (!Live() || !m_window) return;
    m_settling = false;
    PlaceOuter(Changed(v, {}, {}, {}));
}

void TFormPlacement::SetWidth(int v) {
    m_width = v;
    if (!Live() || !m_window) return;
    m_settling = false;
    PlaceOuter(Changed({}, {}, v, {}));
}

void TFormPlacement::SetHeight(int v) {
    m_height = v;
    if (!Live() || !m_window) return;
    m_settling = false;
    PlaceOuter(Changed({}, {}, {}, v));
}

TPosition TFormPlacement::Position() const { return m_position; }
void TFormPlacement::SetPosition(TPosition v) { m_position = v; }
