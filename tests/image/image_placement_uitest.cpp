// The image placement dialog from the menu: 背景パラメータ設定 opens it over a loaded image;
// a vertex button, a click on the picture in the view and a typed coordinate register a
// pair, whose marks show on the view; 登録 moves the image; キャンセル puts it back exactly;
// the command again closes the dialog. A placed image alone in an empty document is shown
// where it lies.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../support/test_data.h"
#include "../support/bad_number_fields.h"
#include "../support/ui_driver.h"
#include "platform/message_box.h"
#include "../windows/window_test_main.h"
#include "image/image_slot.h"
#include "image/image_writers.h"
#include "image/ui/image_placement_dialog.h"
#include "platform/file_dialog.h"
#include "shell/tool_mode.h"

using namespace ui_driver;
namespace fs = std::filesystem;

namespace {
QString g_root;
constexpr int kImageSelect = 32865;
constexpr int kImagePlacement = 32867;

// A 40 x 20 picture of 5 m pixels with its world file: upper-left corner (1000, 2100).
fs::path MapImage() {
    const fs::path path = fs::path(g_root.toStdString()) / "map.bmp";
    std::vector<uint32_t> row(40, 0x00808080);
    WriteBmp24File(path.string(), 40, 20, [&](int32_t) { return row.data(); });
    std::ofstream(fs::path(g_root.toStdString()) / "map.bpw", std::ios::binary)
        << "5\r\n0\r\n0\r\n-5\r\n1002.5\r\n2097.5\r\n";
    return path;
}

QPoint ClientOf(double east, double north) {
    return QPoint(int(std::lround(g_viewportCenterX + (east - g_viewCenterY) * g_viewScale)),
                  int(std::lround(g_viewportCenterY - (north - g_viewCenterX) * g_viewScale)));
}
void GroundOf(QPoint p, double& east, double& north) {
    east = g_viewCenterY + (p.x() - g_viewportCenterX) / g_viewScale;
    north = g_viewCenterX + (g_viewportCenterY - p.y()) / g_viewScale;
}

CBgImagePositionDlg* OpenDialog(CMainFrame* frame) {
    Choose(frame, kImagePlacement);
    auto* dialog = CBgImagePositionDlg::Instance();
    if (dialog && !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
}

bool SamePlacement(const ImageSlot& a, const ImageSlot& b) {
    return std::memcmp(a.corners, b.corners, sizeof a.corners) == 0 &&
           std::memcmp(a.pairGround, b.pairGround, sizeof a.pairGround) == 0 &&
           std::memcmp(a.pairImage, b.pairImage, sizeof a.pairImage) == 0 &&
           std::memcmp(a.pairSet, b.pairSet, sizeof a.pairSet) == 0 && a.positionKnown == b.positionKnown &&
           std::memcmp(&a.mapping, &b.mapping, sizeof a.mapping) == 0;
}
}  // namespace

class ImagePlacementWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramFolderIn(g_root); }
    void cleanup() { ResetImageSlots(); }

    // A placed image alone in an empty document: 背景画像選択 centres the view on it and the
    // view shows the picture, each of its pixels where the world file puts it.
    void imageAloneIsShownWhereItLies() {
        MainWindow window;
        QVERIFY(Start(window, QSize(800, 600)));
        CMainFrame* frame = window.frame;
        QCOMPARE(g_pointCount, 0);
        const fs::path root = g_root.toStdString();
        const std::string fixture = TestData("image/readers/jpeg_rgb.jpg").string();
        fs::copy_file(fixture, root / "alone.jpg", fs::copy_options::overwrite_existing);
        // 37 x 23 pixels of 5 m; the upper-left corner at east 1000, north 2100.
        std::ofstream(root / "alone.jgw", std::ios::binary) << "5\r\n0\r\n0\r\n-5\r\n1002.5\r\n2097.5\r\n";
        QueueFileDialogAnswer((root / "alone.jpg").string());
        Choose(frame, kImageSelect);
        QCOMPARE(g_bgImage.positionKnown, 1);
        QVERIFY(std::abs(g_viewCenterY - (1000 + 37 * 5 / 2.0)) < 1e-6);
        QVERIFY(std::abs(g_viewCenterX - (2100 - 23 * 5 / 2.0)) < 1e-6);
        window.view->repaint();
        const QImage shown = window.view->grab().toImage();
        // GDAL's reading of the picture, band by band.
        std::ifstream in(fixture + ".raw", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(raw.size(), size_t(3 * 37 * 23));
        int matched = 0, sampled = 0;
        for (int row = 1; row < 23; row += 5)
            for (int col = 1; col < 37; col += 5) {
                const size_t i = size_t(row) * 37 + col, plane = 37 * 23;
                const QColor want(uint8_t(raw[i]), uint8_t(raw[plane + i]), uint8_t(raw[2 * plane + i]));
                const QColor got = shown.pixelColor(ClientOf(1000 + (col + 0.5) * 5, 2100 - (row + 0.5) * 5));
                ++sampled;
                matched += std::abs(got.red() - want.red()) <= 24 && std::abs(got.green() - want.green()) <= 24 &&
                           std::abs(got.blue() - want.blue()) <= 24;
            }
        QVERIFY2(matched == sampled, qPrintable(QString("%1 of %2 pixels as GDAL reads them").arg(matched).arg(sampled)));
    }

    void placementFromTheMenu() {
        MainWindow window;
        QVERIFY(Start(window, QSize(800, 600)));
        CMainFrame* frame = window.frame;
        QVERIFY(!Enabled(frame, kImagePlacement));
        QueueFileDialogAnswer(MapImage().string());
        Choose(frame, kImageSelect);
        QCOMPARE(g_bgImage.width, 40);
        QCOMPARE(g_bgImage.positionKnown, 1);
        const ImageSlot loaded = g_bgImage;

        // One pair: the picture's point under a click is moved onto the typed coordinate.
        CBgImagePositionDlg* dialog = OpenDialog(frame);
        QVERIFY(dialog);
        QVERIFY(!Control<QPushButton>(dialog, 1)->isEnabled());
        Control<QCheckBox>(dialog, 1206)->click();  // 頂点２ waits for pair 1
        QVERIFY(!Control<QCheckBox>(dialog, 1206)->isChecked());
        Control<QCheckBox>(dialog, 1205)->click();
        const QPoint at = ClientOf(1050, 2060);
        Click(window.view, at);
        QCOMPARE(dialog->State().pickState, 1);
        // The marks: the picked point's filled circle on the view.
        QTRY_VERIFY(Near(window.view->grab().toImage(), at, qRgb(255, 0, 255)));
        double east, north;
        GroundOf(at, east, north);
        // A long text that ends in something else registers nothing: the box is read whole.
        for (const std::string& typed : testsupport::LongTextsThatAreNoNumbers()) {
            Control<QLineEdit>(dialog, 1202)->setText(QString::fromStdString(typed));
            Control<QLineEdit>(dialog, 1203)->setText("2000.25");
            ClearRecordedMessages();
            Press(dialog, "1204");
            QCOMPARE(g_bgImage.pairSet[0], 0);
            QCOMPARE(RecordedMessages().size(), size_t{1});
        }
        // Typed finer than a millimetre, the Y edit left for the X edit, then the button.
        Control<QLineEdit>(dialog, 1202)->setText("1100.5678");
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(Control<QLineEdit>(dialog, 1202), &leave);
        Control<QLineEdit>(dialog, 1203)->setText("2000.2512");
        QApplication::sendEvent(Control<QLineEdit>(dialog, 1203), &leave);
        Press(dialog, "1204");
        QCOMPARE(g_bgImage.pairSet[0], 1);
        QCOMPARE(g_bgImage.pairGround[0][0], 1100.5678);
        QCOMPARE(g_bgImage.pairGround[0][1], 2000.2512);
        Press(dialog, "1");
        QTRY_VERIFY(!CBgImagePositionDlg::Instance());
        for (int k = 0; k < 4; ++k) {
            QVERIFY(std::abs(g_bgImage.corners[k][0] - (loaded.corners[k][0] + 1100.5678 - east)) < 1e-9);
            QVERIFY(std::abs(g_bgImage.corners[k][1] - (loaded.corners[k][1] + 2000.2512 - north)) < 1e-9);
        }
        QVERIFY(fs::exists(fs::path(g_root.toStdString()) / "map.MPI"));

        // Two pairs picked in the view, then キャンセル: the placement as it was.
        const ImageSlot before = g_bgImage;
        dialog = OpenDialog(frame);
        QVERIFY(dialog);
        for (int k = 1; k <= 2; ++k) {
            Control<QCheckBox>(dialog, 1204 + k)->click();
            Click(window.view, QPoint(300 + 40 * k, 280));
            dialog->findChild<QTabBar*>("1282")->setCurrentIndex(1);
            Control<QCheckBox>(dialog, 1131)->click();
            Click(window.view, QPoint(320 + 60 * k, 250));
            QCOMPARE(g_bgImage.pairSet[k - 1], 1);
        }
        Press(dialog, "2");
        QTRY_VERIFY(!CBgImagePositionDlg::Instance());
        QVERIFY(SamePlacement(before, g_bgImage));
        QCOMPARE(g_toolMode, 0);

        // The command toggles the dialog.
        QVERIFY(OpenDialog(frame));
        Choose(frame, kImagePlacement);
        QTRY_VERIFY(!CBgImagePositionDlg::Instance());
    }
};

int main(int argc, char** argv) { return RunWindowTest<ImagePlacementWindowTest>(argc, argv, &g_root); }

#include "image_placement_uitest.moc"
