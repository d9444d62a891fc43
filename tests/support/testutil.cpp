#include "testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QFile>

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Pattern(qsizetype size) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>(i % 251);
    return b;
}

void ExpectTabCaptionsWhole(const QTabBar* bar) {
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << i;
        EXPECT_EQ(tab.top(), bar->tabRect(0).top()) << i;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = tab;
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        const QRect caption = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), caption.width()) << i;
    }
}

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

StoreFixture::StoreFixture()
    : m_old(qgetenv("ROBNA_E_REGISTRY")), m_hadOld(qEnvironmentVariableIsSet("ROBNA_E_REGISTRY")) {
    UseStore(Dir() + "/registry.reg");
}

StoreFixture::~StoreFixture() {
    if (m_hadOld)
        qputenv("ROBNA_E_REGISTRY", m_old);
    else
        qunsetenv("ROBNA_E_REGISTRY");
}

void StoreFixture::UseStore(const QString& path) {
    m_store = path;
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(path));
}

QStringList StoreFixture::Entries() const {
    return QDir(Dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Name);
}
