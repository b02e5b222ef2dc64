/*
 * Shows the coordinates, heights and names of the two picked points, and the figures derived
 * between them, in a dialog with one OK button. The constructor reads both picks from the global
 * point table, has FormatTwoPointInfo turn them into texts, and lays these out as start and end
 * columns above a column of results. Run builds the dialog, places it beside the reference place
 * that TwoPointInfoReference gives for the cursor in the view, and runs it modally. OK calls
 * TwoPointInfoOk before closing with kTwoPointInfoOk.
 */
#include "analysis/ui/two_point_info_dialog.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/two_point_info.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "view/view_state.h"

CRandom2_view::CRandom2_view(QWidget* parent) : QDialog(parent) {
    setObjectName("twoPointInfoDialog");
    setWindowTitle(QString::fromUtf8("２点間情報"));
    RandomPoint s{}, e{};
    // Point indices are 1-based. A pick of 0 or one past g_pointCount leaves that side a
    // value-initialised point, which is still formatted and shown.
    if (g_pickedPoint >= 1 && g_pickedPoint <= g_pointCount) s = g_points[g_pickedPoint];
    if (g_pickedPoint2 >= 1 && g_pickedPoint2 <= g_pointCount) e = g_points[g_pickedPoint2];
    const TwoPointInfoTexts t = FormatTwoPointInfo(s, e);

    // Each value label carries its numeric id as its object name, so it can be found by that
    // string.
    auto label = [this](const char* id, const std::string& text) {
        auto* l = new QLabel(QString::fromStdString(text), this);
        l->setObjectName(id);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("始点"), this), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("終点"), this), 0, 2);
    // Row 0 holds the column headers, so these row headers fill rows 1 to 4 of column 0.
    const char* rows[] = {"Ｘ", "Ｙ", "Ｈ", "点名"};
    for (int r = 0; r < 4; ++r)
        grid->addWidget(new QLabel(QString::fromUtf8(rows[r]), this), r + 1, 0);
    grid->addWidget(label("1113", t.startX), 1, 1);
    grid->addWidget(label("1114", t.startY), 2, 1);
    grid->addWidget(label("1115", t.startZ), 3, 1);
    // Only the point names pass through the CP932 to UTF-8 conversion; the numeric texts are shown
    // as FormatTwoPointInfo returns them.
    grid->addWidget(label("1116", Cp932ToUtf8(t.startName)), 4, 1);
    grid->addWidget(label("1117", t.endX), 1, 2);
    grid->addWidget(label("1118", t.endY), 2, 2);
    grid->addWidget(label("1119", t.endZ), 3, 2);
    grid->addWidget(label("1120", Cp932ToUtf8(t.endName)), 4, 2);
    auto* results = new QVBoxLayout;
    results->addWidget(label("1017", t.planeDistance));
    results->addWidget(label("1018", t.slantDistance));
    results->addWidget(label("1019", t.heightDifference));
    results->addWidget(label("1021", t.slope));
    // The slope label comes before the azimuth label although its id is higher; the layout order,
    // not the id, sets the order on screen.
    results->addWidget(label("1020", t.azimuth));
    auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
    ok->setObjectName("1084");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        TwoPointInfoOk();
        // exec returns kTwoPointInfoOk only through this button; closing the dialog any other way
        // gives QDialog's rejected code.
        done(kTwoPointInfoOk);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(results);
    layout->addLayout(buttons);
}

int CRandom2_view::Run(QWidget* parent, QWidget* view) {
    CRandom2_view dialog(parent);
    // Without a view the dialog keeps Qt's default position.
    if (view) {
        // The size is settled first so that frameGeometry below reports the size the layout needs.
        dialog.adjustSize();
        const QPoint cursor = view->mapFromGlobal(QCursor::pos());
        const TwoPointInfoPlace place = TwoPointInfoReference(cursor.x(), cursor.y());
        const QPoint ref = view->mapToGlobal(QPoint(place.x, place.y));
        const QSize size = dialog.frameGeometry().size();
        // The dialog goes left of the reference, 32 px plus halfGap clear of it. For example,
        // ref.x 500, halfGap 40 and width 200 give left 228. If that is negative, it goes right of
        // the reference at 500 + 32 + 40 = 572.
        int left = ref.x() - 32 - place.halfGap - size.width();
        if (left < 0) left = ref.x() + 32 + place.halfGap;
        // The dialog is centred vertically on the reference, then lifted so its bottom stays
        // within the main window's frame, and never placed above screen y 0.
        int top = ref.y() - size.height() / 2;
        const QWidget* main = view->window();
        const int bottom = main->frameGeometry().bottom();
        if (top + size.height() > bottom) top = bottom - size.height();
        if (top < 0) top = 0;
        // Where neither side of the picks has room on the screen, above or below them.
        const QRect area = view->screen()->availableGeometry();
        // The dialog keeps its side position unless the rectangle leaves the screen's available
        // area. The std::max keeps the clamp's upper bound at or above its lower one when the
        // dialog is wider than the area. If neither try fits, the side position stays.
        if (!area.contains(QRect(QPoint(left, top), size))) {
            const int middle = ref.x() - size.width() / 2;
            // Above the reference is tried first, then below, each 32 px plus halfGapY away,
            // centred horizontally on the reference.
            for (const int y : {ref.y() - 32 - place.halfGapY - size.height(), ref.y() + 32 + place.halfGapY}) {
                const QRect there(QPoint(std::clamp(middle, area.left(), std::max(area.left(), area.right() + 1 - size.width())), y),
                                  size);
                if (area.contains(there)) {
                    left = there.left();
                    top = there.top();
                    break;
                }
            }
        }
        dialog.move(left, top);
    }
    return dialog.exec();
}
