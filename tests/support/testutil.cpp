#include "testutil.h"

#include <gtest/gtest.h>

#include <QDir>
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
