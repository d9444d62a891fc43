/*
 * Builds a synthetic save file and drives the editor form over it through real widget events.
 * MakeSave turns Player figures into bytes, and EditorTest writes them to a temporary directory
 * before each test and shows a fresh TForm1. Tests then queue a path with Open, act through Type
 * and PickTab, and read results back from the edits, scroll bars and status panel. m_original
 * keeps the bytes as first written, so a test can compare them with the file later.
 */
#pragma once

// What the editor window's tests of both systems share.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "editor/Unit1.h"
#include "platform/widgets/forms.h"
#include "scriptedui.h"
#include "testutil.h"

// A path as the program shows it: with the system's own separators.
inline QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

inline const QString kWritten = QStringLiteral("データを書き換えました。");
inline const QString kChanged =
    QStringLiteral("読み込んだ後にファイルが変更されています。上書きしますか？");
inline const QString kNoBackUp =
    QStringLiteral("バックアップを作成できませんでした。バックアップなしで書き込みますか？");

struct Player {
    std::int32_t money, deposit, properties, shares, total, salary, attack, cards;
};

// Stores the low byte first and drops bits above the width: 1200 (0x04B0) at width 2 becomes B0
// 04, and -1 at width 4 becomes four FF bytes.
inline void Put(QByteArray& bytes, int pos, std::int32_t v, int width) {
    for (int k = 0; k < width; ++k) bytes[pos + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A save of 600 varied bytes with the given players' figures in their blocks.
inline QByteArray MakeSave(std::initializer_list<Player> players) {
    QByteArray bytes = Pattern(600);
    // Blocks start at 128 and lie 100 bytes apart, so the fourth starts at 428. Five fit in the
    // 600 bytes; bytes not covered by a field keep the pattern.
    int b = 128;
    for (const Player& p : players) {
        Put(bytes, b + 12, p.money, 4);
        Put(bytes, b + 16, p.deposit, 4);
        Put(bytes, b + 24, p.properties, 1);
        Put(bytes, b + 20, p.shares, 2);
        Put(bytes, b + 28, p.total, 4);
        Put(bytes, b + 44, p.salary, 2);
        Put(bytes, b + 48, p.attack, 1);
        Put(bytes, b + 0, p.cards, 1);
        b += 100;
    }
    return bytes;
}

inline const Player kP0{123456, 50000, 5, 1200, 250000, 300, 45, 3};
inline const Player kP1{8800, 0, 1, 0, 15000, 250, 10, 0};
// The attack of 255 is the largest value its single byte holds.
inline const Player kP2{999999, 999999, 12, 9999, 2500000, 9999, 255, 7};
inline const Player kP3{0, 42, 0, 17, -1, 0, 0, 1};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        TestUi().Clear();
        m_save = m_dir.filePath("robna01.dat");
        m_backup = m_dir.filePath("robna01.BAK");
        m_original = MakeSave({kP0, kP1, kP2, kP3});
        WriteAll(m_save, m_original);
        m_form = std::make_unique<TForm1>();
        Application().SetMainForm(m_form.get());
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    void TearDown() override {
        // Unset before the form is destroyed, so the application is not left pointing at a deleted
        // form.
        Application().SetMainForm(nullptr);
        m_form.reset();
    }

    void Open(const QString& path) {
        // Queued before the click, because click() runs the button's handler before it returns.
        TestUi().Files.push_back(path);
        m_form->Button1->click();
    }
    QStringList Edits() const {
        TForm1& f = *m_form;
        return {f.Edit1->text(), f.Edit2->text(), f.Edit3->text(), f.Edit4->text(),
                f.Edit5->text(), f.Edit6->text(), f.Edit7->text(), f.Edit8->text()};
    }
    // Types into an edit as a person would: focus it, replace its text.
    void Type(TEdit* edit, const QString& text) {
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Each character as a key that types it, full-width ones included.
        for (const QChar c : text) {
            // toLatin1() cannot carry full-width characters, so those go as a key event with the
            // text itself.
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
        }
    }
    // Picks a tab with the mouse, which takes the focus as a person's click does.
    void PickTab(int index) {
        QTabBar* bar = m_form->TabControl1->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    std::array<int, 5> BarPositions() const {
        TForm1& f = *m_form;
        return {f.VqScrollBar1->Position(), f.VqScrollBar2->Position(), f.VqScrollBar3->Position(),
                f.VqScrollBar4->Position(), f.VqScrollBar5->Position()};
    }
    QString StatusText() const { return StatusPanel()->Text(); }
    TStatusPanel* StatusPanel() const {
        return m_form->StatusBar1->findChild<TStatusPanel*>("StatusPanel1");
    }

    // Members are destroyed in reverse order, so the store outlasts the directory and the form.
    StoreFixture m_store;
    QTemporaryDir m_dir;
    QString m_save, m_backup;
    QByteArray m_original;
    std::unique_ptr<TForm1> m_form;
};
