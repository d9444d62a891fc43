#include "platform/widgets/tabcontrol.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/widgets/accessible.h"

namespace {

// The strip's tabs. The focused strip marks its picked tab however it got
// the focus: Qt marks it only after the Tab key.
class TTabStrip : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override {
        QTabBar::initStyleOption(option, tabIndex);
        if (tabIndex == currentIndex() && hasFocus()) option->state |= QStyle::State_HasFocus;
    }
};

// One tab as a screen reader sees it: only the picked tab is selected, and
// it alone has the focus, when the strip has it. Pressing it picks it, as a
// click would.
class TAccessibleTab : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TAccessibleTab(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? m_bar->tabText(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool picked = m_index == m_bar->currentIndex();
        s.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        s.invisible = !m_bar->isVisible();
        s.focusable = true;
        s.selectable = true;
        s.selected = picked;
        s.focused = picked && m_bar->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction()) m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The strip as a list of page tabs, and nothing else (no scroll buttons:
// the strip has none).
class TAccessibleTabStrip : public QAccessibleWidget {
public:
    explicit TAccessibleTabStrip(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TAccessibleTabStrip() override {
        for (QAccessible::Id id : std::as_const(m_tabs)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= Bar()->count()) return nullptr;
        if (!m_tabs.contains(index))
            m_tabs.insert(
                index, QAccessible::registerAccessibleInterface(new TAccessibleTab(Bar(), index)));
        return QAccessible::accessibleInterface(m_tabs.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int index = Bar()->tabAt(Bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return Bar()->hasFocus() ? child(Bar()->currentIndex()) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The focus is on the picked tab, not on the list around it.
        if (Bar()->currentIndex() >= 0) s.focused = false;
        return s;
    }

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface* TabStripFactory(const QString&, QObject* object) {
    if (auto* bar = dynamic_cast<TTabStrip*>(object)) return new TAccessibleTabStrip(bar);
    return nullptr;
}

}  // namespace

TTabControl::TTabControl(QWidget* parent) : QWidget(parent), m_bar(nullptr) {
    InstallAccessibleFactory(TabStripFactory);
    m_bar = new TTabStrip(this);
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    // Every tab stays within reach: should the captions ever outgrow the
    // strip, the tabs are shortened rather than scrolled out of sight.
    m_bar->setUsesScrollButtons(false);
    m_bar->setElideMode(Qt::ElideMiddle);
    // A click on a tab takes the focus, so an edit being left runs its check first.
    m_bar->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_bar);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
        if (!m_settingFromCode) emit OnChange();
    });
}

QStringList TTabControl::Tabs() const {
    QStringList tabs;
    for (int i = 0; i < m_bar->count(); ++i) tabs << m_bar->tabText(i);
    return tabs;
}

void TTabControl::SetTabs(const QStringList& tabs) {
    m_settingFromCode = true;
    while (m_bar->count() > 0) m_bar->removeTab(0);
    for (const QString& t : tabs) m_bar->addTab(t);
    m_settingFromCode = false;
    LayoutBar();
}

void TTabControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutBar();
}

// The tabs sit in one row along the top edge, as wide as their captions in
// the strip's own font (the program's style keeps their margins narrow).
void TTabControl::LayoutBar() {
    FitCaptions();
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
    update();
}

// Windows draws a face without a bold cut bold by thickening each glyph, a
// pixel wider for every letter, and the captions then outgrow the designed
// strip. They are set that much tighter instead of being shortened; where
// they fit, the strip takes the control's font unchanged.
void TTabControl::FitCaptions() {
    m_bar->setFont(QFont());  // the control's own, inherited
    if (width() <= 0) return;
    QFont tighter;  // only the spacing is set; the rest stays inherited
    for (qreal spacing = -0.5; spacing >= -1.5 && m_bar->sizeHint().width() > width();
         spacing -= 0.5) {
        tighter.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        m_bar->setFont(tighter);
    }
}

int TTabControl::TabIndex() const { return m_bar->currentIndex(); }

void TTabControl::SetTabIndex(int index) {
    m_settingFromCode = true;
    m_bar->setCurrentIndex(index);
    m_settingFromCode = false;
}

void TTabControl::resizeEvent(QResizeEvent*) { LayoutBar(); }

void TTabControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int barHeight = m_bar->sizeHint().height();
    frame.rect = rect().adjusted(0, barHeight - 1, 0, 0);
    frame.tabBarSize = m_bar->size();
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}
