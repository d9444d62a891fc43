#pragma once

#include <array>
#include <string>
#include <vector>

#include "placement/placement.h"

// A window for the placement procedures without a real one: four numbers and
// a placement rule. It records every call made on it, in order, unless made
// quiet (a window called again and again, in a benchmark or a fuzzer).
class FakeWindow : public TPlacementWindow {
public:
    enum class Log { Calls, None };

    FakeWindow(int top, int left, int width, int height, Log log = Log::Calls)
        : m_top(top), m_left(left), m_width(width), m_height(height), m_log(log) {}
    int Top() const override { return Get("Top", m_top); }
    void SetTop(int v) override { Set("SetTop", m_top, v); }
    int Left() const override { return Get("Left", m_left); }
    void SetLeft(int v) override { Set("SetLeft", m_left, v); }
    int Width() const override { return Get("Width", m_width); }
    void SetWidth(int v) override { Set("SetWidth", m_width, v); }
    int Height() const override { return Get("Height", m_height); }
    void SetHeight(int v) override { Set("SetHeight", m_height, v); }
    TPosition Position() const override {
        Record("Position");
        return m_position;
    }
    void SetPosition(TPosition v) override {
        Record(v == poDesigned ? "SetPosition poDesigned" : "SetPosition poScreenCenter");
        m_position = v;
    }

    // What the window holds now, without a call of its own.
    std::array<int, 4> Values() const { return {m_top, m_left, m_width, m_height}; }
    TPosition CurrentPosition() const { return m_position; }
    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    int Get(const char* name, int v) const {
        Record(name);
        return v;
    }
    void Set(const char* name, int& field, int v) {
        if (m_log == Log::Calls) m_calls.push_back(std::string(name) + " " + std::to_string(v));
        field = v;
    }
    void Record(const char* call) const {
        if (m_log == Log::Calls) m_calls.emplace_back(call);
    }

    int m_top, m_left, m_width, m_height;
    TPosition m_position = poScreenCenter;
    Log m_log;
    mutable std::vector<std::string> m_calls;
};
