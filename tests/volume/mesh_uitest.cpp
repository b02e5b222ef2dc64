// The mesh windows from the menu: registration by a drag with its question and area
// dialog, the handles, the range dialog, the node editor, the mesh sections and the mesh
// text import, clipboard and point output.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QStyle>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "mesh_test_support.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "shell/tool_mode.h"
#include "view/projection.h"
#include "view/view_painter.h"
#include "volume/mesh_area_tool.h"
#include "volume/mesh_data.h"
#include "volume/mesh_text.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kBirdsEye = 32805;
constexpr int kMeshRegister = 32869;
constexpr int kMeshRange = 32903;
constexpr int kNodeEditor = 32878;
constexpr int kMeshSections = 32888;
constexpr int kMeshTextImport = 33057;
constexpr int kMeshElevationClipboard = 32848;
constexpr int kMeshAsRandom = 32841;

QPoint At(double x, double y) {
    return {g_viewportCenterX + static_cast<int>(std::lround((y - g_viewCenterY) * g_viewScale)),
            g_viewportCenterY - static_cast<int>(std::lround((x - g_viewCenterX) * g_viewScale))};
}

QPoint Handle(int index) {
    DragMeshArea(0, 0);
    return {g_viewportCenterX + g_meshHandleScreen[index][0], g_viewportCenterY - g_meshHandleScreen[index][1]};
}

void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    emit edit->editingFinished();
}

fs::path Fixture() { return TestData("plan_grid.RND"); }
}  // namespace

class MeshUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        UseProgramFolderIn(m_root.path());
    }

    void areaRegistrationHandlesAndRange() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenFile(w.frame, Fixture());
        QVERIFY(g_pointsPresent != 0);
        QVERIFY(!Enabled(w.frame, kMeshRange));

        // Without a mesh area the command starts the registration at once; a drag of
        // (30, 40) from a point of the survey defines the area and opens the area dialog.
        Choose(w.frame, kMeshRegister);
        QCOMPARE(g_toolMode, MODE_MESH_AREA_REGISTER);
        // The bird's-eye view refuses the drag.
        QVERIFY(g_birdsEyeOn != 0);
        ClearRecordedMessages();
        Drag(w.view, {QPoint(300, 300), QPoint(350, 320), QPoint(400, 340)});
        QCOMPARE(g_meshAreaDefined, 0);
        QCOMPARE(RecordedMessages().size(), size_t{1});
        Choose(w.frame, kBirdsEye);
        QCOMPARE(g_birdsEyeOn, 0);
        const double x0 = g_viewCenterX, y0 = g_viewCenterY;
        bool areaShown = false;
        WhenModal("meshAreaDialog", [&](QWidget* d) {
            areaShown = true;
            QCOMPARE(Control<QLineEdit>(d, 1039)->text(), QString("20.000"));
            // Wide enough for its title beside the title bar's icon and buttons.
            const int bar = d->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, d);
            QVERIFY(d->width() >= QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(d->windowTitle()) +
                                      3 * bar);
            // Sizes and pitches of 0, below 0 or no number are refused with a message that
            // names the field, and shown again.
            const std::pair<int, const char*> sizes[] = {{1036, "縦幅"}, {1037, "横幅"}, {1039, "縦ﾋﾟｯﾁ"}, {1040, "横ﾋﾟｯﾁ"}};
            for (const auto& [id, label] : sizes)
                for (const char* typed : {"0", "0.0", "-3", "x"}) {
                    const QString before = Control<QLineEdit>(d, id)->text();
                    ClearRecordedMessages();
                    Type(Control<QLineEdit>(d, id), typed);
                    QCOMPARE(Control<QLineEdit>(d, id)->text(), before);
                    QCOMPARE(RecordedMessages().size(), size_t{1});
                    QVERIFY(QString::fromStdString(RecordedMessages()[0].text).startsWith(QString::fromUtf8(label)));
                }
            // A turn or direction with minutes or seconds of 60 or more is no angle: told
            // naming the field, the area kept.
            const std::pair<int, const char*> angles[] = {{1035, "回転角"}, {1038, "方向角"}};
            for (const auto& [id, label] : angles)
                for (const char* typed : {"30.7500", "30.0075", "-0.6000"}) {
                    const double rotation = g_meshRotation;
                    ClearRecordedMessages();
                    Type(Control<QLineEdit>(d, id), typed);
                    QCOMPARE(g_meshRotation, rotation);
                    QCOMPARE(RecordedMessages().size(), size_t{1});
                    QVERIFY(QString::fromStdString(RecordedMessages()[0].text).startsWith(QString::fromUtf8(label)));
                }
            QCOMPARE(Control<QLineEdit>(d, 1036)->text(), QString::number(g_meshLength, 'f', 3));
            ClearRecordedMessages();
            Type(Control<QLineEdit>(d, 1036), "80");
            Type(Control<QLineEdit>(d, 1035), "0");
            QCOMPARE(Control<QLineEdit>(d, 1038)->text(), QString("90.0000"));
            Type(Control<QLineEdit>(d, 1037), "60");
            QVERIFY(RecordedMessages().empty());
            Press(d, "1");
        });
        const double scale = g_viewScale;
        QVERIFY(scale > 0);
        Drag(w.view, {At(x0, y0), At(x0 + 30 / 2.0, y0 + 40 / 2.0), At(x0 + 30, y0 + 40)});
        QTRY_VERIFY(areaShown);
        QCOMPARE(g_meshAreaDefined, 1);
        QCOMPARE(g_toolMode, MODE_NONE);
        QCOMPARE(g_meshLength, 80.0);
        QCOMPARE(g_meshWidth, 60.0);
        QCOMPARE(g_meshRotation, 0.0);
        QVERIFY(std::fabs(g_meshOriginX - x0) < 2 / scale);

        // With an area the question comes first: 編集 opens the area dialog.
        bool asked = false, edited = false;
        WhenModal("meshRegisterDialog", [&](QWidget* d) {
            asked = true;
            Press(d, "edit");
        });
        WhenModal("meshAreaDialog", [&](QWidget* d) {
            edited = true;
            Type(Control<QLineEdit>(d, 1032), QString::number(g_meshOriginX + 5, 'f', 3));
            Press(d, "1");
        });
        Choose(w.frame, kMeshRegister);
        QTRY_VERIFY(asked && edited);
        QCOMPARE(g_toolMode, MODE_NONE);
        // 新規登録 switches the registration on; the command again switches it off.
        WhenModal("meshRegisterDialog", [](QWidget* d) { Press(d, "newRegistration"); });
        Choose(w.frame, kMeshRegister);
        QCOMPARE(g_toolMode, MODE_MESH_AREA_REGISTER);
        Choose(w.frame, kMeshRegister);
        QCOMPARE(g_toolMode, MODE_NONE);

        // The far-corner handle dragged further out: the rectangle follows, no dialog.
        const double length = g_meshLength, width = g_meshWidth;
        const QPoint far = Handle(2);
        Drag(w.view, {far, far + QPoint(10, 0), far + QPoint(20, -10)});
        QVERIFY(g_meshLength > length);
        QVERIFY(g_meshWidth > width);
        QCOMPARE(g_toolMode, MODE_NONE);
        // The origin handle: the area dialog opens after the drag.
        bool afterOrigin = false;
        WhenModal("meshAreaDialog", [&](QWidget* d) {
            afterOrigin = true;
            Press(d, "1");
        });
        const double originY = g_meshOriginY;
        const QPoint origin = Handle(0);
        Drag(w.view, {origin, origin + QPoint(5, 0), origin + QPoint(12, 0)});
        QTRY_VERIFY(afterOrigin);
        QVERIFY(g_meshOriginY > originY);

        // The range: without one, 初期化 and 削除 are disabled; 編集 makes the default one.
        QVERIFY(Enabled(w.frame, kMeshRange));
        WhenModal("meshRangeDialog", [](QWidget* d) {
            QVERIFY(!Control<QPushButton>(d, "initialise")->isEnabled());
            QVERIFY(!Control<QPushButton>(d, "delete")->isEnabled());
            Press(d, "edit");
        });
        Choose(w.frame, kMeshRange);
        QCOMPARE(g_toolMode, MODE_MESH_AREA_EDIT);
        QCOMPARE(g_meshAreaPolygonCount, 17);
        QVERIFY(Checked(w.frame, kMeshRange));
        Choose(w.frame, kMeshRange);
        QCOMPARE(g_toolMode, MODE_NONE);
        WhenModal("meshRangeDialog", [](QWidget* d) { Press(d, "delete"); });
        Choose(w.frame, kMeshRange);
        QCOMPARE(g_meshAreaPolygonCount, 0);
        QCOMPARE(g_toolMode, MODE_NONE);
    }

    // The registration drag sets the origin at the press and turns the width axis toward
    // the release; length and width both become the drag length. While it waits for the
    // drag the status bar says so. The corners are worked out here from the pixels and the
    // view's scale, and the frame's corners from the stored parameters by the frame formula.
    void registrationDragGivesTheCornersOfItsRule() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenFile(w.frame, Fixture());
        if (g_birdsEyeOn) Choose(w.frame, kBirdsEye);
        QCOMPARE(g_meshAreaDefined, 0);
        auto* pane = w.frame->findChild<QLabel*>("pane0");
        QVERIFY(pane);
        Choose(w.frame, kMeshRegister);
        QCOMPARE(g_toolMode, MODE_MESH_AREA_REGISTER);
        QCOMPARE(pane->text(), QString::fromUtf8(kMeshAreaRegisterPrompt));
        QVERIFY(pane->text().contains(QString::fromUtf8("ドラッグ")));

        struct Case {
            QPoint from, to;
        } const cases[] = {{{320, 360}, {420, 300}}, {{500, 250}, {430, 390}}};
        for (const Case& c : cases) {
            const double s = g_viewScale;
            auto ground = [s](QPoint p, double& x, double& y) {
                x = g_viewCenterX + (g_viewportCenterY - p.y()) / s;
                y = g_viewCenterY + (p.x() - g_viewportCenterX) / s;
            };
            double sx, sy, ex, ey;
            ground(c.from, sx, sy);
            ground(c.to, ex, ey);
            const double dx = ex - sx, dy = ey - sy, d = std::hypot(dx, dy);
            QVERIFY(d > 1);
            // Origin, width corner (0, W), far corner (L, W), length corner (L, 0): the
            // width side runs along the drag, the length side a quarter turn to the left of it.
            const double want[4][2] = {{sx, sy}, {ex, ey}, {ex + dy, ey - dx}, {sx + dy, sy - dx}};

            if (g_meshAreaDefined) {
                WhenModal("meshRegisterDialog", [](QWidget* d) { Press(d, "newRegistration"); });
                Choose(w.frame, kMeshRegister);
                QCOMPARE(pane->text(), QString::fromUtf8(kMeshAreaRegisterPrompt));
            }
            bool areaShown = false;
            WhenModal("meshAreaDialog", [&](QWidget* dlg) {
                areaShown = true;
                QCOMPARE(Control<QLineEdit>(dlg, 1036)->text(), QString::number(d, 'f', 3));
                QCOMPARE(Control<QLineEdit>(dlg, 1037)->text(), QString::number(d, 'f', 3));
                Press(dlg, "1");
            });
            Drag(w.view, {c.from, (c.from + c.to) / 2, c.to});
            QTRY_VERIFY(areaShown);
            QCOMPARE(g_toolMode, MODE_NONE);
            QVERIFY(pane->text() != QString::fromUtf8(kMeshAreaRegisterPrompt));
            QCOMPARE(g_meshPitchLength, 20.0);
            QCOMPARE(g_meshPitchWidth, 20.0);
            const double t = g_meshRotation * 0.017453292519943295;
            const double ab[4][2] = {{0, 0}, {0, g_meshWidth}, {g_meshLength, g_meshWidth}, {g_meshLength, 0}};
            for (int k = 0; k < 4; ++k) {
                const double a = ab[k][0], b = ab[k][1];
                const double x = g_meshOriginX + a * std::cos(t) + b * std::sin(t);
                const double y = g_meshOriginY - a * std::sin(t) + b * std::cos(t);
                // The area dialog's OK stores its focused field as shown, to 0.001.
                QVERIFY2(std::fabs(x - want[k][0]) < 1e-3 && std::fabs(y - want[k][1]) < 1e-3,
                         qPrintable(QString("corner %1: (%2, %3), want (%4, %5)")
                                        .arg(k).arg(x, 0, 'f', 4).arg(y, 0, 'f', 4)
                                        .arg(want[k][0], 0, 'f', 4).arg(want[k][1], 0, 'f', 4)));
            }
        }
        // Switched off by its command, the prompt goes with it.
        WhenModal("meshRegisterDialog", [](QWidget* d) { Press(d, "newRegistration"); });
        Choose(w.frame, kMeshRegister);
        QCOMPARE(pane->text(), QString::fromUtf8(kMeshAreaRegisterPrompt));
        Choose(w.frame, kMeshRegister);
        QCOMPARE(g_toolMode, MODE_NONE);
        QVERIFY(pane->text() != QString::fromUtf8(kMeshAreaRegisterPrompt));
    }

    void nodeEditorAndSections() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenFile(w.frame, Fixture());
        QVERIFY(g_tinPresent != 0);
        if (g_birdsEyeOn) Choose(w.frame, kBirdsEye);
        QVERIFY(!Enabled(w.frame, kNodeEditor));
        // A mesh over the middle of the survey with its node elevations.
        const double x0 = g_viewCenterX - 20, y0 = g_viewCenterY - 20;
        meshtest::LayMesh(x0, y0, 0, 40, 40, 20, 20, [](int32_t c, int32_t r) { return 10.0 * c + r; });
        ProjectAllData(0);
        QVERIFY(Enabled(w.frame, kNodeEditor));
        Choose(w.frame, kNodeEditor);
        QCOMPARE(g_toolMode, MODE_MESH_ELEVATION_EDIT);
        bool edited = false;
        WhenModal("meshElevationEditDialog", [&](QWidget* d) {
            edited = true;
            QCOMPARE(Control<QLabel>(d, 1082)->text(), QString("1/1"));
            QVERIFY(!Control<QPushButton>(d, 1078)->isEnabled());
            QVERIFY(!Control<QPushButton>(d, 1080)->isEnabled());
            // No number: told, the text stays to be put right and the node keeps its value.
            ClearRecordedMessages();
            Type(Control<QLineEdit>(d, 1069), "abc");
            QCOMPARE(Control<QLineEdit>(d, 1069)->text(), QString("abc"));
            QCOMPARE(RecordedMessages().size(), size_t{1});
            QCOMPARE(meshtest::NodeAt(1, 1).z, 11.0);
            Type(Control<QLineEdit>(d, 1069), "12.5");
            Press(d, "1077");
            QCOMPARE(Control<QLabel>(d, 1082)->text(), QString("2/1"));
            Control<QCheckBox>(d, 1072)->click();
            Press(d, "1133");
        });
        Click(w.view, At(x0 + 1, y0 + 1));
        QTRY_VERIFY(edited);
        QCOMPARE(meshtest::NodeAt(1, 1).z, 12.5);
        QCOMPARE(meshtest::NodeAt(2, 1).valid, 0);
        Choose(w.frame, kNodeEditor);
        QCOMPARE(g_toolMode, MODE_NONE);

        // Mesh sections: cancelled, then along the width axis with letters for the rows.
        QVERIFY(Enabled(w.frame, kMeshSections));
        WhenModal("meshSectionDialog", [](QWidget* d) { Press(d, "1224"); });
        Choose(w.frame, kMeshSections);
        QCOMPARE(g_stationCount, 0);
        WhenModal("meshSectionDialog", [](QWidget* d) {
            QVERIFY(Control<QRadioButton>(d, 1163)->isChecked());
            QVERIFY(Control<QRadioButton>(d, 1056)->isChecked());
            Control<QRadioButton>(d, 1054)->click();
            Control<QComboBox>(d, 1061)->setCurrentIndex(1);
            Press(d, "1132");
        });
        QueueMessageAnswer(msg::kIdNo);  // no save
        Choose(w.frame, kMeshSections);
        QCOMPARE(g_stationCount, 3);
        QCOMPARE(QString(g_stations[3].name), QString("1-C"));
        // A second run asks before the route is replaced; declined, it stays.
        ClearRecordedMessages();
        std::snprintf(g_stations[1].name, sizeof g_stations[1].name, "mine");
        WhenModal("meshSectionDialog", [](QWidget* d) { Press(d, "1132"); });
        QueueMessageAnswer(msg::kIdCancel);
        Choose(w.frame, kMeshSections);
        QCOMPARE(QString(g_stations[1].name), QString("mine"));
        QCOMPARE(RecordedMessages().size(), size_t{1});
    }

    // Every mesh and volume command of the menus, through the states of the data: each
    // has a handler and is enabled exactly by its rule.
    void menuStatesOfTheMeshAndVolumeCommands() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        enum { kNothing, kMeshNoTin, kTinOnly, kTinAndArea, kTinAndElevations, kVolumes, kStates };
        const char* const names[kStates] = {"no data", "mesh without a TIN", "TIN only",
                                            "TIN and mesh area", "TIN and mesh elevations", "mesh volumes"};
        struct Row {
            int id;
            int enabled[kStates];
        };
        const Row rows[] = {
            {32903, {0, 1, 0, 1, 1, 1}},  // mesh range: a mesh area
            {32877, {0, 0, 0, 1, 1, 1}},  // node elevations: TIN or contours, and an area
            {32878, {0, 1, 0, 0, 1, 1}},  // node editor: node elevations
            {32807, {1, 1, 1, 1, 1, 1}},  // average-elevation volume: always
            {32888, {0, 0, 0, 1, 1, 1}},  // mesh sections: an area and a surface
            {32882, {1, 1, 1, 1, 1, 1}},  // read .MSH
            {32883, {0, 1, 0, 1, 1, 1}},  // save .MSH: a mesh area
            {32887, {1, 1, 1, 1, 1, 1}},  // read .MVO
            {33057, {1, 1, 1, 1, 1, 1}},  // mesh text import
            {32848, {0, 1, 0, 1, 1, 1}},  // elevation table to the clipboard
            {33016, {0, 0, 0, 0, 0, 1}},  // volume table: the volume is computed
            {32841, {0, 1, 0, 1, 1, 1}},  // mesh as random points
            {33006, {0, 0, 0, 1, 1, 1}},  // triangular lattice: a TIN and an area
            {32851, {1, 1, 1, 1, 1, 1}},  // datum volume
            {32870, {1, 1, 1, 1, 1, 1}},  // surface area
            {32871, {1, 1, 1, 1, 1, 1}},  // horizontal area
            {33076, {1, 1, 1, 1, 1, 1}},  // TIN against TIN
        };
        auto check = [&](int state) {
            for (const Row& r : rows) {
                QVERIFY2(MenuAction(w.frame, r.id), qPrintable(QString("%1 has no menu item").arg(r.id)));
                QVERIFY2(w.frame->FrameCommands().HasCommandHandler(r.id) ||
                             w.app.Document()->HasCommandHandler(r.id),
                         qPrintable(QString("%1 has no handler").arg(r.id)));
                QVERIFY2(Enabled(w.frame, r.id) == (r.enabled[state] != 0),
                         qPrintable(QString("%1 with %2").arg(r.id).arg(names[state])));
            }
        };
        auto lay = [] {
            meshtest::LayMesh(g_viewCenterX - 20, g_viewCenterY - 20, 0, 40, 40, 20, 20,
                              [](int32_t c, int32_t r) { return 10.0 * c + r; });
        };

        QVERIFY(g_painterLayers.meshLayer);  // the view draws the mesh
        check(kNothing);
        lay();
        check(kMeshNoTin);

        OpenFile(w.frame, Fixture());
        QVERIFY(g_tinPresent != 0);
        g_meshAreaDefined = g_meshElevationsDone = 0;
        check(kTinOnly);
        lay();
        g_meshElevationsDone = 0;
        check(kTinAndArea);
        g_meshElevationsDone = 1;
        check(kTinAndElevations);
        g_meshVolumeDone = 1;
        check(kVolumes);
    }

    void meshTextImportClipboardAndPoints() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenFile(w.frame, Fixture());
        const fs::path folder = fs::path(m_root.path().toStdString()) / "text";
        fs::create_directories(folder);
        {
            std::ofstream out(folder / "mesh.csv", std::ios::binary);
            out << "Ox=100,Oy=200,Rotate=0,l_len=20,w_len=10,l_pich=10,w_pich=10\r\n1,2,3\r\n4,,6\r\n";
        }
        QVERIFY(Enabled(w.frame, kMeshTextImport));
        QueueMessageAnswer(msg::kIdOk);
        QueueFileDialogAnswer((folder / "mesh.csv").string());
        WhenModal("meshTextImportDialog", [](QWidget* d) {
            QVERIFY(!Control<QLineEdit>(d, "elevation")->isEnabled());
            Control<QRadioButton>(d, "given")->click();
            // A zero shows no sign; a height finer than millimetres shows its own digits, so that
            // passing through the field again keeps it.
            for (const auto& [typed, shown] : {std::pair{"-0", "0.000"}, {"-1e-15", "-1e-15"}, {"-0.0004", "-4e-04"},
                                               {"0.0004", "4e-04"}, {"-0.0006", "-6e-04"}, {"12.5", "12.500"}}) {
                Type(Control<QLineEdit>(d, "elevation"), typed);
                QCOMPARE(Control<QLineEdit>(d, "elevation")->text(), QString(shown));
            }
            // A text that is no number is told and stays; 開始 then starts nothing.
            for (const std::string& bad : {std::string("abc"), std::string("1,5"), std::string(""), std::string("1e309")}) {
                ClearRecordedMessages();
                Type(Control<QLineEdit>(d, "elevation"), QString::fromStdString(bad));
                QCOMPARE(Control<QLineEdit>(d, "elevation")->text(), QString::fromStdString(bad));
                QCOMPARE(RecordedMessages().size(), size_t{1});
                QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                         QString::fromUtf8("指定標高には数値を入力してください。"));
                Press(d, "start");
                QVERIFY(d->isVisible());
            }
            Type(Control<QLineEdit>(d, "elevation"), "7.25");
            QCOMPARE(Control<QLineEdit>(d, "elevation")->text(), QString("7.250"));
            Press(d, "start");
        });
        Choose(w.frame, kMeshTextImport);
        QCOMPARE(g_pointCount, 6);
        QCOMPARE(g_points[5].z, 7.25);
        QCOMPARE(g_points[5].invalid, int16_t{1});
        QVERIFY(g_tinPresent != 0);

        // The node elevations to the clipboard and as points.
        meshtest::LayMesh(0, 0, 0, 10, 10, 10, 10, [](int32_t c, int32_t r) { return c + r; });
        WhenModal("meshClipboardDialog", [](QWidget* d) { Press(d, "start"); });
        ClearRecordedMessages();
        Choose(w.frame, kMeshElevationClipboard);
        QCOMPARE(QString::fromStdString(GetClipboardText()),
                 QString("Ox=0.000\tOy=0.000\tRotate=0.0000000\tl_len=10.000\tw_len=10.000\tl_pich=10.000\t"
                         "w_pich=10.000\t\r\n2.000\t3.000\t\r\n3.000\t4.000\t\r\n"));
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text), QString::fromUtf8("クリップボード出力終了"));

        QueueFileDialogAnswer((folder / "nodes").string());
        QueueMessageAnswer(msg::kIdYes);
        Choose(w.frame, kMeshAsRandom);
        QVERIFY(fs::exists(folder / "nodes.RND"));
        QCOMPARE(fs::file_size(folder / "nodes.TRI"), uintmax_t{16 + 5 * 16});

        // The text form of the elevation export: comma-separated, or numbered however else
        // the dialog is closed.
        WhenModal("meshTextFormatDialog", [](QWidget* d) { Press(d, "1114"); });
        QCOMPARE(AskMeshTextFormat(), 0);
        WhenModal("meshTextFormatDialog", [](QWidget* d) { d->close(); });
        QCOMPARE(AskMeshTextFormat(), 1);
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(MeshUiTest)
#include "mesh_uitest.moc"
