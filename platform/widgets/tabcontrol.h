#pragma once

#include <QStringList>
#include <QWidget>

class QTabBar;

// A tab strip over one client area that all tabs share; the controls inside
// it stay the same whichever tab is picked. Setting the index from code
// raises no change event; a person's pick does.
class TTabControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList Tabs READ Tabs WRITE SetTabs)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)

public:
    explicit TTabControl(QWidget* parent = nullptr);

    QStringList Tabs() const;
    void SetTabs(const QStringList& tabs);
    int TabIndex() const;
    void SetTabIndex(int index);

    QTabBar* TabBar() const { return m_bar; }

signals:
    void OnChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LayoutBar();
    void FitCaptions();

    QTabBar* m_bar;
    bool m_settingFromCode = false;
};
