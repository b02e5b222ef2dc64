// ランダム点カラーを背景画像に変換 from the main frame's menu, under the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>

#include "image/image_slot.h"
#include "image/point_colour_image.h"
#include "image/ui/point_colour_dialog.h"
#include "model/document.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "../support/ui_driver.h"

namespace fs = std::filesystem;

namespace {
// Menu command identifier passed to ExecuteCommand to open the dialog.
constexpr int kPointColours = 33010;

using ui_driver::WhenModal;
using ui_driver::Control;

// Adds a named point after the last one. The index is bumped before use, so points start at slot
// 1. North is stored in x and east in y.
void AddPoint(double east, double north, const char* name) {
    EnsurePointCapacity(g_pointCount + 1);
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = north;
    p.y = east;
    std::strncpy(p.name, name, sizeof p.name - 1);
    SetPointEndMarker();
    g_pointsPresent = -1;
}
}  // namespace

class PointColourUiTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test slots. It points the program folder inside m_root, so the
    // application finds a fresh folder that is removed with the temporary directory.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    // The application is built per test with its own document factory, and InitInstance must
    // succeed before the main frame exists.
    void theMenuCommandMakesAndSavesThePicture() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        ClearRecordedMessages();

        // No coloured point: the message, nothing made, BMP保存 stays off.
        WhenModal([&](QWidget* dlg) {
            QVERIFY(qobject_cast<CRndc2bmp*>(dlg));
            // These first checks confirm the dialog's defaults before anything is changed: two
            // radio buttons checked and a pass count of 12.
            QVERIFY(Control<QRadioButton>(dlg, "1080")->isChecked());
            QVERIFY(Control<QRadioButton>(dlg, "1087")->isChecked());
            QCOMPARE(Control<QSpinBox>(dlg, "1084")->value(), 12);
            QVERIFY(!Control<QPushButton>(dlg, "1125")->isEnabled());
            Control<QRadioButton>(dlg, "1079")->click();
            // Pressing create with no coloured point shows one message and leaves the save button
            // disabled.
            Control<QPushButton>(dlg, "1")->click();
            QVERIFY(!Control<QPushButton>(dlg, "1125")->isEnabled());
            Control<QPushButton>(dlg, "2")->click();
        });
        frame->ExecuteCommand(kPointColours);
        QCOMPARE(int(RecordedMessages().size()), 1);
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text), QString("No Colore Pixel"));
        QVERIFY(g_bgImageHandle.Empty());

        // Two coloured points, 2048, simple fill, no passes; then saved under a Japanese name.
        AddPoint(0, 0, "#FF0000");
        AddPoint(100, 50, "#0000FF");
        const fs::path saved = fs::path(m_root.path().toStdString()) / "色画像.bmp";
        // The queued path answers the file dialog that the save button opens inside the modal
        // handler.
        QueueFileDialogAnswer(saved.string());
        WhenModal([&](QWidget* dlg) {
            Control<QRadioButton>(dlg, "1079")->click();
            Control<QRadioButton>(dlg, "1086")->click();
            Control<QSpinBox>(dlg, "1084")->setValue(0);
            Control<QPushButton>(dlg, "1")->click();
            // The save button becomes enabled only after a successful create.
            QVERIFY(Control<QPushButton>(dlg, "1125")->isEnabled());
            Control<QPushButton>(dlg, "1125")->click();
            Control<QPushButton>(dlg, "2")->click();
        });
        frame->ExecuteCommand(kPointColours);
        QCOMPARE(g_bgImage.width, 2048);
        QCOMPARE(g_bgImage.height, 2048);
        // Byte 2 of the first pixel is its red channel. The first stored row is the southern edge,
        // so the #FF0000 point at the origin lands there.
        QCOMPARE(g_bgImage.pixels[2], uint8_t(0xFF));  // red at the lower-left pixel
        // The second corner carries the largest east coordinate among the points.
        QCOMPARE(g_bgImage.corners[1][0], 100.0);
        QVERIFY(fs::exists(saved));
        QCOMPARE(QString::fromStdString(g_bgImagePath), QString::fromStdString(saved.string()));
        QVERIFY(!RecordedFileDialogs().empty());
        QCOMPARE(QString::fromStdString(RecordedFileDialogs().back().title), QString::fromUtf8("背景画像の保存"));
        ResetImageSlots();
    }

private:
    // Holds the program folder and the saved picture for the life of the test object.
    QTemporaryDir m_root;
};

QTEST_MAIN(PointColourUiTest)
#include "point_colour_uitest.moc"
