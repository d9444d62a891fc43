#pragma once

#include <QWidget>
#include <cstdint>

#include "platform/widgets/scrollbar.h"

// The scroll bar under the numeric edits: the standard one with an optional
// page size, and thumb drags that keep their full 32-bit position however
// far the range goes. PageSize 0 means no page: the bar then steps exactly
// like the standard one.
class TVqScrollBar : public TScrollBar {
    Q_OBJECT
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)

public:
    explicit TVqScrollBar(QWidget* parent = nullptr);

    std::int32_t PageSize() const { return m_pageSize; }
    // 0..2147483647 (a negative value counts as 0). The thumb shows the page;
    // the step of trough clicks stays LargeChange.
    void SetPageSize(std::int32_t v);

protected:
    // Thumb codes take the thumb's full position; with a page set, no
    // notification goes beyond Max - PageSize + 1.
    void Scroll(TScrollCode ScrollCode, int& ScrollPos) override;

private:
    std::int32_t m_pageSize = 0;
};
