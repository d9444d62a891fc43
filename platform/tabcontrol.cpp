#include "platform/tabcontrol.h"

#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace {

// Tabs with a narrow margin around their captions, as the strip's designed
// width expects.
class TCompactTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TTabControl::TTabControl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
    auto* style = new TCompactTabStyle();
    style->setParent(m_bar);
    m_bar->setStyle(style);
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
    FitTabs();
}

void TTabControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitTabs();
}

void TTabControl::FitTabs() {
    // All tabs stay in one row: where the strip's font makes them too wide
    // for it, the captions get a smaller size of the same face.
    QFont f = font();
    m_bar->setFont(f);
    const int room = width() - 4;
    while (m_bar->count() > 0 && f.pointSizeF() > 6 &&
           m_bar->tabRect(m_bar->count() - 1).right() >= room) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
        m_bar->setFont(f);
    }
    m_bar->setGeometry(2, 0, room, m_bar->sizeHint().height());
    update();
}

int TTabControl::TabIndex() const { return m_bar->currentIndex(); }

void TTabControl::SetTabIndex(int index) {
    m_settingFromCode = true;
    m_bar->setCurrentIndex(index);
    m_settingFromCode = false;
}

void TTabControl::resizeEvent(QResizeEvent*) { FitTabs(); }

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
