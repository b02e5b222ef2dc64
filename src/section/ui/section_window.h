#pragma once
// What the three section windows (cross section, long section, section shift) share: the
// frame with its bottom row of controls, a place on the screen remembered as the window
// moves, and Esc that never closes them.
#include <QDialog>
#include <QSize>

#include "section/section_defaults.h"

class CSectionFrameWidget;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct SectionFrameControls;

class CSectionWindow : public QDialog {
protected:
    CSectionWindow(QWidget* parent, SectionWindowRect& place) : QDialog(parent), m_place(place) {}

    // Esc never closes the window; the close box does.
    void reject() override {}
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void TakeControls(const SectionFrameControls& c);
    // The remembered place taken (or `fallback` as the size when none was kept), the
    // frame's cursor put in its middle; from here on the window's moves are kept.
    void RestorePlace(QSize fallback);

    CSectionFrameWidget* m_frame = nullptr;
    QCheckBox* m_showPrevious = nullptr;
    QCheckBox* m_showNext = nullptr;
    QLineEdit* m_gridBox = nullptr;
    QLineEdit* m_numberBox = nullptr;
    QLineEdit* m_scaleBox = nullptr;
    QPushButton* m_zoomButton = nullptr;
    QPushButton* m_moveButton = nullptr;

private:
    void StorePlace();

    SectionWindowRect& m_place;
    bool m_placed = false;
};
