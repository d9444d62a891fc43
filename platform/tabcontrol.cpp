#include "platform/tabcontrol.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

TTabControl::TTabControl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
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
    m_bar->adjustSize();
    update();
}

int TTabControl::TabIndex() const { return m_bar->currentIndex(); }

void TTabControl::SetTabIndex(int index) {
    m_settingFromCode = true;
    m_bar->setCurrentIndex(index);
    m_settingFromCode = false;
}

void TTabControl::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(2, 0, width() - 4, m_bar->sizeHint().height());
}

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
