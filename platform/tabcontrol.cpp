#include "platform/tabcontrol.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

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

}  // namespace

TTabControl::TTabControl(QWidget* parent) : QWidget(parent), m_bar(new TTabStrip(this)) {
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
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
    update();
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
