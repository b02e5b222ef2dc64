// The mesh files and the mesh volume dialog from the menu: a current mesh read, a plan mesh
// chosen in the dialog, the volume computed and saved, the saved result read back.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "model/document.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"

namespace fs = std::filesystem;

namespace {
// Refreshes the command states first so the answer reflects the current globals; an id with no
// action counts as disabled.
bool Enabled(CMainFrame* frame, int id) {
    frame->RefreshCommandStates();
    const auto actions = frame->Actions(id);
    return !actions.empty() && actions.front()->isEnabled();
}

// The program on the real document, its window shown; null when it did not start.
CMainFrame* Start(CPelmo_3DApp& app) {
    // The factory is set before InitInstance so the program starts on the real document.
    app.SetDocumentFactory([] { return MakeDocument(); });
    if (!app.InitInstance({})) return nullptr;
    CMainFrame* frame = app.MainFrame();
    // Yields null when the window is never exposed, and the callers' QVERIFY then stops the test.
    return QTest::qWaitForWindowExposed(frame) ? frame : nullptr;
}

// A 100 x 60 mesh of pitch 20 at (500, 800), every node at z.
void WriteFlatMesh(const std::string& path, double z) {
    // These globals are set before the node block is prepared and the frame is taken from them.
    g_meshOriginX = 500;
    g_meshOriginY = 800;
    g_meshRotation = 0;
    g_meshLength = 100;
    g_meshWidth = 60;
    g_meshPitchLength = g_meshPitchWidth = 20;
    // 6 x 4 nodes: 100 / 20 + 1 columns and 60 / 20 + 1 rows, which gives 5 x 3 = 15 cells of 20 x
    // 20.
    QVERIFY(PrepareMeshNodeBlock(6, 4) == 0);
    const MeshFrame frame = CurrentMeshFrame();
    for (int32_t r = 1; r <= 4; ++r)
        for (int32_t c = 1; c <= 6; ++c) {
            // Columns and rows count from 1 here.
            MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(c, r)];
            MeshNodePosition(frame, c, r, &n.x, &n.y);
            n.column = c;
            n.row = r;
            // The plan height equals the ground, so the written mesh alone shows no cut or fill.
            n.z = n.planZ = z;
            n.valid = 1;
        }
    g_meshAreaDefined = g_meshElevationsDone = 1;
    QVERIFY(WriteMeshFile(path));
}
}  // namespace

class MeshVolumeUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        // The program folder is set once, before any app in the tests starts.
        SetProgramFolder(program);
    }

    void meshVolumeFromTheMenu() {
        const fs::path folder = fs::path(m_root.path().toStdString());
        const std::string current = (folder / "current.MSH").string(), plan = (folder / "plan.MSH").string();
        const std::string result = (folder / "result.MVO").string();
        // Resets on both sides of the writing, so the mesh globals left behind by WriteFlatMesh do
        // not carry into the app; the state the checks see comes only from files read through the
        // menu.
        InitDataModel();
        WriteFlatMesh(current, 10);
        WriteFlatMesh(plan, 11.5);
        InitDataModel();

        CPelmo_3DApp app;
        CMainFrame* frame = Start(app);
        QVERIFY(frame);
        QVERIFY(Enabled(frame, 32807));
        QVERIFY(Enabled(frame, 32882));
        QVERIFY(Enabled(frame, 32887));
        // 32883 stays disabled until a current mesh is read by 32882.
        QVERIFY(!Enabled(frame, 32883));

        // メッシュ標高データ読込.
        QueueFileDialogAnswer(current);
        frame->ExecuteCommand(32882);
        QCOMPARE(g_meshElevationsDone, 1);
        QCOMPARE(g_meshFilePath, current);
        QVERIFY(Enabled(frame, 32883));

        // The dialog: no plan yet, so no start; the plan chosen in it enables the start.
        bool checked = false;
        // ExecuteCommand blocks in the modal dialog, so this zero-delay timer runs inside the
        // dialog's event loop. If no modal widget is up, checked stays false and the check after
        // the command fails.
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg) return;
            // A failed check leaves the lambda early: the dialog is closed all the same.
            struct CloseIfLeft {
                QWidget* dlg;
                // Held by reference and set true just before start is clicked, so the guard does
                // not also click stop.
                const bool& done;
                ~CloseIfLeft() {
                    if (!done)
                        if (auto* stop = dlg->findChild<QPushButton*>("1224")) stop->click();
                }
            } guard{dlg, checked};
            auto* start = dlg->findChild<QPushButton*>("1132");
            auto* planSelect = dlg->findChild<QPushButton*>("1051");
            QVERIFY(start && planSelect);
            QVERIFY(!start->isEnabled());
            QVERIFY(planSelect->isEnabled());
            QCOMPARE(dlg->findChild<QLabel*>("1048")->text(), QString::fromStdString(current));
            // This click takes the plan path queued below; the queued answers are used in the
            // order the prompts appear: plan file, save yes, result file, no plot.
            planSelect->click();
            QVERIFY(dlg->findChild<QLabel*>("1050")->text().contains(QString::fromStdString(plan)));
            QVERIFY(start->isEnabled());
            QVERIFY(dlg->findChild<QPushButton*>("1055")->isEnabled());
            // Index 2 is checked back afterwards as g_meshVolumeDigits == 2.
            dlg->findChild<QComboBox*>("1063")->setCurrentIndex(2);
            checked = true;
            start->click();
        });
        // Cleared so that message 0 is the prompt from this run.
        ClearRecordedMessages();
        QueueFileDialogAnswer(plan);      // the plan chosen in the dialog
        QueueMessageAnswer(msg::kIdYes);  // save the result
        QueueFileDialogAnswer(result);
        QueueMessageAnswer(msg::kIdNo);  // no plot
        frame->ExecuteCommand(32807);
        QVERIFY(checked);
        QCOMPARE(g_meshVolumeDigits, 2);
        QCOMPARE(g_meshVolumeDone, 1);
        QVERIFY(RecordedMessages().size() >= 2);
        // Fill is 15 cells x 400 m² x (11.5 − 10) = 9000, and cut is 0.
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text),
                 QString::fromUtf8(" 　切土[0.0]\n 　盛土[9000.0]\n 不足土[9000.0]\n計算結果を保存しますか？"));
        QVERIFY(fs::exists(result));

        // メッシュ土量データ読込 brings the result back.
        InitDataModel();
        QueueFileDialogAnswer(result);
        frame->ExecuteCommand(32887);
        QCOMPARE(g_meshVolumeDone, 1);
        QCOMPARE(g_meshPlanDone, 1);
        // The node at column 6, row 4 reads back the same 9000 that the prompt shows.
        QCOMPARE(g_meshNodes.Data()[MeshNodeNumber(6, 4)].fill, 9000.0);

        // 中止 leaves everything as it was.
        QTimer::singleShot(0, [] {
            if (QWidget* dlg = QApplication::activeModalWidget())
                if (auto* stop = dlg->findChild<QPushButton*>("1224")) stop->click();
        });
        ClearRecordedMessages();
        frame->ExecuteCommand(32807);
        QVERIFY(RecordedMessages().empty());
    }

    // A plan level typed into the dialog against a flat current mesh at 10: the 15 cells
    // of 20 x 20 lie 1.25 m above the level, 15 x 400 x 1.25 = 7500 of cut.
    void planLevelFromTheDialog() {
        const fs::path folder = fs::path(m_root.path().toStdString());
        const std::string current = (folder / "level_current.MSH").string();
        InitDataModel();
        WriteFlatMesh(current, 10);
        InitDataModel();

        CPelmo_3DApp app;
        CMainFrame* frame = Start(app);
        QVERIFY(frame);
        QueueFileDialogAnswer(current);
        frame->ExecuteCommand(32882);
        QCOMPARE(g_meshElevationsDone, 1);

        bool set = false;
        // Each early return clicks stop so that ExecuteCommand returns, leaving set false and
        // failing the check below.
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg) return;
            auto* stop = dlg->findChild<QPushButton*>("1224");
            auto* start = dlg->findChild<QPushButton*>("1132");
            auto* level = dlg->findChild<QLineEdit*>("planLevel");
            auto* apply = dlg->findChild<QPushButton*>("planLevelSet");
            if (!start || !level || !apply || !apply->isEnabled() || start->isEnabled()) {
                if (stop) stop->click();
                return;
            }
            // Typed into the empty field; the apply click must enable start and put the level into
            // label 1050.
            QTest::keyClicks(level, "8.75");
            QTest::mouseClick(apply, Qt::LeftButton);
            if (!start->isEnabled() ||
                !dlg->findChild<QLabel*>("1050")->text().contains(QString::fromUtf8("計画高 8.750"))) {
                stop->click();
                return;
            }
            set = true;
            QTest::mouseClick(start, Qt::LeftButton);
        });
        ClearRecordedMessages();
        // This run queues only the answer to the save prompt.
        QueueMessageAnswer(msg::kIdNo);  // no save
        frame->ExecuteCommand(32807);
        QVERIFY(set);
        QCOMPARE(g_meshVolumeDone, 1);
        QVERIFY(!RecordedMessages().empty());
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text),
                 QString::fromUtf8("　切土[7500.0]\n　盛土[0.0]\n　残土[7500.0]\n計算結果を保存しますか？"));
        QCOMPARE(g_meshNodes.Data()[MeshNodeNumber(6, 4)].cut, 7500.0);
    }

private:
    // Holds the program folder and every mesh and result file; it is removed when the test object
    // is destroyed.
    QTemporaryDir m_root;
};

// QTEST_MAIN creates the QApplication that the frame and dialogs need.
QTEST_MAIN(MeshVolumeUiTest)
#include "mesh_volume_uitest.moc"
