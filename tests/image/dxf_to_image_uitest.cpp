// DXFを背景画像に変換 from the main frame's menu, under the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>

#include "dxf/dxf_store.h"
#include "image/dxf_to_image.h"
#include "image/image_slot.h"
#include "image/ui/dxf_to_image_dialog.h"
#include "model/document.h"
#include "model/ui/document_ui.h"
#include "platform/folders.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "view/view_state.h"
#include "../support/ui_driver.h"

namespace fs = std::filesystem;

namespace {
// Command number handed to CMainFrame::ExecuteCommand; the menu entry under test is reached only
// through this number.
constexpr int kDxfToImage = 32960;

using ui_driver::WhenModal;
using ui_driver::Control;

// Writes into the global DXF block, starting at index 1: a pen move to (0, -10), a draw to (0, 10)
// and a point at (5, 0), all colour 1. The block is grown to 4 so that indices 1 to 3 exist.
// g_dxfElementCount is set to 3 to match those three elements.
void StoreCross() {
    GrowDxfElementBlock(4);
    DxfElement* d = g_dxfElementsBlock.Data();
    const double pts[3][2] = {{0, -10}, {0, 10}, {5, 0}};
    const uint8_t pens[3] = {DXF_PEN_MOVE, DXF_PEN_DRAW, DXF_PEN_POINT};
    for (int k = 0; k < 3; ++k) {
        d[k + 1] = DxfElement{};
        d[k + 1].pen = pens[k];
        d[k + 1].x = pts[k][0];
        d[k + 1].y = pts[k][1];
        d[k + 1].colour = 1;
    }
    g_dxfElementCount = 3;
}
}  // namespace

class DxfToImageUiTest : public QObject {
    Q_OBJECT
private slots:
    // Points the program folder at a new directory inside the temporary root, so the app under
    // test works only within a directory that m_root removes when it is destroyed.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    // The three runs share global state and must stay in this order. Each WhenModal handler is set
    // before ExecuteCommand opens the dialog. The second run relies on the first having cleared
    // the path. The third relies on the second having made a picture.
    void theMenuCommandRunsAndCancelsTheDialog() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        StoreCross();
        // A size of 40 over 4000 pixels gives 100 pixels per unit. The cross's segment of length
        // 20 therefore spans 2000 pixels, which is 1000 to 3000 around the centre at 2000, as the
        // pixel checks below expect.
        g_extentCenterX = 0;
        g_extentCenterY = 0;
        g_extentSize = 40;
        // With a non-empty old path and showOnBase at 0, the cancelled run can show that the path
        // is cleared while the clicked check box still takes effect.
        g_bgImagePath = "old.tif";
        g_bgImage.showOnBase = 0;

        // Cancelled after 底面表示: the switch stays, the path goes, no picture is made.
        bool seen = false;
        WhenModal([&](QWidget* dlg) {
            seen = qobject_cast<CDxfToImageDlg*>(dlg) != nullptr;
            // The label is empty because no picture exists yet. The third run expects text in the
            // same label.
            QCOMPARE(Control<QLabel>(dlg, "1289")->text(), QString());
            QVERIFY(Control<QRadioButton>(dlg, "1079")->isChecked());
            Control<QCheckBox>(dlg, "1131")->click();
            Control<QPushButton>(dlg, "2")->click();
        });
        frame->ExecuteCommand(kDxfToImage);
        QVERIFY(seen);
        QCOMPARE(g_bgImage.showOnBase, 1);
        QVERIFY(g_bgImagePath.empty());
        QVERIFY(g_bgImageHandle.Empty());

        // 実行 with 太い and 4000: the picture replaces the main image.
        WhenModal([&](QWidget* dlg) {
            // These two radio choices are read back below as g_dxfImageSizeIndex 1 and
            // g_dxfImageThickLines 1, and the third run finds them still checked.
            Control<QRadioButton>(dlg, "1080")->click();
            Control<QRadioButton>(dlg, "1087")->click();
            Control<QPushButton>(dlg, "1")->click();
        });
        frame->ExecuteCommand(kDxfToImage);
        QCOMPARE(g_dxfImageSizeIndex, 1);
        QCOMPARE(g_dxfImageThickLines, 1);
        QCOMPARE(g_bgImage.width, 4000);
        QVERIFY(!g_bgImageHandle.Empty());
        // The line runs along row 2000 (north 0), columns 1000..3000, thick.
        const auto px = [](int c, int r) { return g_bgImage.pixels[static_cast<size_t>(r) * 4000 + c]; };
        QCOMPARE(int(px(2000, 2000)), 61);
        // Rows 2000 and 2001 both hold 61, so the line is more than one pixel thick. Row 2003
        // holds 0x50, which is off the line.
        QCOMPARE(int(px(2000, 2001)), 61);
        QCOMPARE(int(px(2000, 2003)), 0x50);

        // Opened again, the dialog warns that the picture will be replaced.
        WhenModal([&](QWidget* dlg) {
            QVERIFY(!Control<QLabel>(dlg, "1289")->text().isEmpty());
            QVERIFY(Control<QRadioButton>(dlg, "1080")->isChecked());
            QVERIFY(Control<QRadioButton>(dlg, "1087")->isChecked());
            Control<QPushButton>(dlg, "2")->click();
        });
        frame->ExecuteCommand(kDxfToImage);
        // Empties the global DXF block and count so that nothing of the cross is left for code
        // that runs later in the process.
        GrowDxfElementBlock(0);
        g_dxfElementCount = 0;
    }

private:
    // Root of the program folder. It is a member so that it outlives initTestCase and stays valid
    // for the whole test case.
    QTemporaryDir m_root;
};

QTEST_MAIN(DxfToImageUiTest)
#include "dxf_to_image_uitest.moc"
