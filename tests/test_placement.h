/*
 * Records what saving or restoring a placement does to a window, and builds the store text such
 * tests start from. FakeWindow's number getters and setters go through Get and Set, which write to
 * one shared call list; a test runs a save or restore on the window and then compares that list.
 * Unit1Store's key has to name the same path as kUnit1, or a restore with kUnit1 would find
 * nothing.
 */
#pragma once

// What the placement tests of both systems share.

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "placement/placement.h"

inline const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
inline const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

// A window that records every call made on it, in order.
class FakeWindow : public TPlacementWindow {
public:
    FakeWindow(int top, int left, int width, int height)
        : m_top(top), m_left(left), m_width(width), m_height(height) {}
    int Top() const override { return Get("Top", m_top); }
    void SetTop(int v) override { Set("SetTop", m_top, v); }
    int Left() const override { return Get("Left", m_left); }
    void SetLeft(int v) override { Set("SetLeft", m_left, v); }
    int Width() const override { return Get("Width", m_width); }
    void SetWidth(int v) override { Set("SetWidth", m_width, v); }
    int Height() const override { return Get("Height", m_height); }
    void SetHeight(int v) override { Set("SetHeight", m_height, v); }
    TPosition Position() const override {
        m_calls.push_back("Position");
        return m_position;
    }
    void SetPosition(TPosition v) override {
        m_calls.push_back(v == poDesigned ? "SetPosition poDesigned"
                                          : "SetPosition poScreenCenter");
        m_position = v;
    }
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Leaves no entry in the call list, unlike Position().
    TPosition CurrentPosition() const { return m_position; }

private:
    int Get(const char* name, int v) const {
        m_calls.push_back(name);
        return v;
    }
    void Set(const char* name, int& field, int v) {
        // A set is recorded with its value: SetLeft(-20000) adds "SetLeft -20000".
        m_calls.push_back(std::string(name) + " " + std::to_string(v));
        field = v;
    }
    int m_top, m_left, m_width, m_height;
    TPosition m_position = poScreenCenter;
    // Mutable because the const getters record their calls too.
    mutable std::vector<std::string> m_calls;
};

// The last line of values comes without its line end, which is added here.
inline QByteArray Unit1Store(const char* values) {
    return QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n") +
           values + "\n";
}
