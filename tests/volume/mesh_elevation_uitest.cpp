// The mesh elevation dialog from the menu (ﾒｯｼｭ標高計算) and the triangular-lattice output
// (三角形配列ランダム出力) on a survey with a TIN.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "../support/test_data.h"
#include "model/document.h"
#include "model/ui/document_ui.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "volume/mesh_data.h"
#include "volume/mesh_elevation_command.h"
#include "volume/ui/mesh_elevation_dialog.h"

namespace fs = std::filesystem;

namespace {
// Command states are refreshed before reading, and an id with no bound action counts as disabled.
bool Enabled(CMainFrame* frame, int id) {
    frame->RefreshCommandStates();
    const auto actions = frame->Actions(id);
    return !actions.empty() && actions.front()->isEnabled();
}

// Acts on the next modal dialog once it shows.
void InNextModal(std::function<void(QWidget*)> act) {
    // A zero-delay single shot fires once the event loop turns, which happens inside the modal
    // dialog's own loop. If no modal widget is active, nothing runs.
    QTimer::singleShot(0, [act] {
        if (QWidget* w = QApplication::activeModalWidget()) act(w);
    });
}

// editingFinished is emitted by hand because setText does not emit it, and the dialog reacts to
// that signal. QVERIFY returns early from this void helper when the field is missing.
void Type(QWidget* dlg, const char* field, const char* text) {
    auto* edit = dlg->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setText(text);
    emit edit->editingFinished();
}
}  // namespace

class MeshElevationUiTest : public QObject {
    Q_OBJECT
private slots:
    // The program folder is created inside the temporary directory, which lives as long as the
    // test object.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    void elevationsAndLatticeFromTheMenu() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Both commands are disabled until a survey with a TIN and a mesh area exist.
        QVERIFY(!Enabled(frame, 32877));
        QVERIFY(!Enabled(frame, 33006));

        // The queued path answers the file dialog of the next command, which must load a TIN, as
        // the check after it requires.
        QueueFileDialogAnswer((TestData("plan_grid.RND")).string());
        frame->ExecuteCommand(57601);
        QVERIFY(g_tinPresent != 0);
        // Points are 1-based, so the bounding box starts from point 1 and scans up to
        // g_pointCount.
        double minX = g_points[1].x, maxX = minX, minY = g_points[1].y, maxY = minY;
        for (int32_t i = 2; i <= g_pointCount; ++i) {
            minX = std::min(minX, g_points[i].x), maxX = std::max(maxX, g_points[i].x);
            minY = std::min(minY, g_points[i].y), maxY = std::max(maxY, g_points[i].y);
        }
        g_meshOriginX = minX;
        g_meshOriginY = minY;
        g_meshRotation = 0;
        g_meshLength = maxX - minX;
        g_meshWidth = maxY - minY;
        g_meshAreaDefined = 1;
        // The frame and the area-defined flag together enable both commands.
        QVERIFY(Enabled(frame, 32877));
        QVERIFY(Enabled(frame, 33006));

        // Without contours the TIN is chosen and the contour methods are disabled; a pitch
        // of 0 is refused, a valid one taken at once; the lattice disables the outline radios.
        const double pitch = std::max(g_meshLength, g_meshWidth) / 8;
        const QByteArray pitchText = QByteArray::number(pitch, 'f', 3);
        bool checked = false;
        // checked is set only at the end of the lambda, which proves the whole dialog check ran
        // inside ExecuteCommand.
        InNextModal([&](QWidget* dlg) {
            QVERIFY(dlg->findChild<QRadioButton*>("1163")->isChecked());
            QVERIFY(!dlg->findChild<QRadioButton*>("1036")->isEnabled());
            QVERIFY(!dlg->findChild<QRadioButton*>("1037")->isEnabled());
            // Refused with a message naming the pitch; the pitch before stays.
            for (const char* field : {"1041", "1042"})
                for (const char* typed : {"0", "0.000", "-2.5", "x"}) {
                    // Messages are cleared on every attempt, so exactly one must appear for each
                    // refused entry.
                    ClearRecordedMessages();
                    Type(dlg, field, typed);
                    // 20.000 is the pitch the dialog opened with, and refused input leaves it as
                    // it was.
                    QCOMPARE(dlg->findChild<QLineEdit*>(field)->text(), QString("20.000"));
                    QCOMPARE(RecordedMessages().size(), size_t{1});
                    QVERIFY2(QString::fromStdString(RecordedMessages()[0].text)
                                 .startsWith(QString::fromUtf8(field == std::string("1041") ? "縦ﾋﾟｯﾁ" : "横ﾋﾟｯﾁ")),
                             RecordedMessages()[0].text.c_str());
                }
            // A 1.5 mm pitch shows as it is held, not rounded to "0.002".
            for (const char* field : {"1041", "1042"}) {
                Type(dlg, field, "0.0015");
                QCOMPARE(dlg->findChild<QLineEdit*>(field)->text().toDouble(), 0.0015);
            }
            ClearRecordedMessages();
            Type(dlg, "1041", pitchText.constData());
            Type(dlg, "1042", pitchText.constData());
            QVERIFY(RecordedMessages().empty());
            // The 1082 edit is enabled only after the 1040 radio is clicked.
            QVERIFY(!dlg->findChild<QLineEdit*>("1082")->isEnabled());
            dlg->findChild<QRadioButton*>("1040")->click();
            QVERIFY(dlg->findChild<QLineEdit*>("1082")->isEnabled());
            // A missing value a hair below zero shows as zero without a sign.
            for (const auto& [typed, shown] : {std::pair{"-0", "0.000"}, {"-1e-15", "0.000"}, {"-0.0004", "0.000"},
                                               {"0.0004", "0.000"}, {"-0.0006", "-0.001"}}) {
                Type(dlg, "1082", typed);
                QCOMPARE(dlg->findChild<QLineEdit*>("1082")->text(), QString(shown));
            }
            Type(dlg, "1082", "-5");
            // Clicking 1156 twice shows that it disables 1049 and then enables it again.
            dlg->findChild<QCheckBox*>("1156")->click();
            QVERIFY(!dlg->findChild<QRadioButton*>("1049")->isEnabled());
            dlg->findChild<QCheckBox*>("1156")->click();
            QVERIFY(dlg->findChild<QRadioButton*>("1049")->isEnabled());
            checked = true;
            dlg->findChild<QPushButton*>("1132")->click();
        });
        frame->ExecuteCommand(32877);
        QVERIFY(checked);
        QCOMPARE(g_meshElevationsDone, 1);
        QCOMPARE(g_meshPitchLength, pitchText.toDouble());
        QCOMPARE(g_meshMissingPolicy, 3);
        QCOMPARE(g_meshMissingValue, -5.0);
        // The column count is derived from the length and the accepted pitch through the same line
        // count.
        QCOMPARE(g_meshColumns, MeshNodeLineCount(g_meshLength, g_meshPitchLength));
        int32_t valid = 0;
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) valid += g_meshNodes.Data()[i].valid;
        QVERIFY(valid > 0);

        // 中止 computes nothing, and a pitch typed before it is not taken: the nodes stand
        // on the pitches they were laid with.
        g_meshElevationsDone = 0;
        const double pitchBefore = g_meshPitchLength, widthBefore = g_meshPitchWidth;
        InNextModal([](QWidget* dlg) {
            Type(dlg, "1041", "3.5");
            Type(dlg, "1042", "4.5");
            dlg->findChild<QPushButton*>("1224")->click();
        });
        frame->ExecuteCommand(32877);
        QCOMPARE(g_meshElevationsDone, 0);
        // The pitches typed before cancelling must not reach the globals.
        QCOMPARE(g_meshPitchLength, pitchBefore);
        QCOMPARE(g_meshPitchWidth, widthBefore);

        // The lattice output with the remembered policy.
        const fs::path out = fs::path(m_root.path().toStdString()) / "lattice.RND";
        QueueFileDialogAnswer(out.string());
        ClearRecordedMessages();
        frame->ExecuteCommand(33006);
        QVERIFY(fs::exists(out));
        // The written lattice file must be larger than 110 bytes.
        QVERIFY(fs::file_size(out) > 5 * 22);
        QVERIFY(RecordedMessages().empty());
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(MeshElevationUiTest)
#include "mesh_elevation_uitest.moc"
