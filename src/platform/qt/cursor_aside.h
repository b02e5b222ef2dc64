#pragma once
// The mouse pointer moved out of a modal dialog's way while the dialog is up and put back
// where it was afterwards, where the window system lets a program move it.
#include <QPoint>

class CursorAside {
public:
    enum class Way {
        // A quarter of the screen's width towards the screen's other half.
        kQuarterSideways,
        // Into the middle of the screen quarter away from it: a quarter of the width and of
        // the height from the screen's middle, on the other side in both directions.
        kOppositeQuarter,
    };
    explicit CursorAside(Way way);
    ~CursorAside();
    CursorAside(const CursorAside&) = delete;
    CursorAside& operator=(const CursorAside&) = delete;

private:
    QPoint m_saved;
    bool m_moved = false;
};
