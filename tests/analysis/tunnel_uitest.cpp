// トンネル展開 from the view command: the axis picked by clicks in the view, Delete taking
// the last pick back, a development, and the view command closing the window with the
// points restored; Enter and Esc leave it open, the close box closes it.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <vector>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "analysis/tunnel_command.h"
#include "analysis/ui/tunnel_window.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "model/tin_grid_builder.h"
#include "view/view_state.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
// The open one: a closed window may wait for its deletion.
CTunnelDevelopWindow* Window(CMainFrame* frame) {
    for (CTunnelDevelopWindow* w : frame->findChildren<CTunnelDevelopWindow*>())
        if (w->isVisible()) return w;
    return nullptr;
}
QString Text(QWidget* w, const char* id) { return Control<QLabel>(w, id)->text(); }

// Name, X, Y and Z of each point line of a random-data file.
std::vector<std::string> Coordinates(const std::string& bytes) {
    std::vector<std::string> rows;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        char name[64];
        double x, y, z;
        if (std::sscanf(line.c_str(), "%63s %lf %lf %lf", name, &x, &y, &z) == 4)
            rows.push_back(FormatString("%s %.4f %.4f %.3f", name, x, y, z));
    }
    return rows;
}
}  // namespace

class TunnelUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        UseProgramFolderIn(m_root.path());
    }

    void fromTheViewCommand() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenFile(w.frame, TestData("plan_grid.RND"));
        QCOMPARE(g_pointCount, 9);
        std::vector<std::array<double, 3>> before;
        for (int32_t i = 1; i <= g_pointCount; ++i) before.push_back({g_points[i].x, g_points[i].y, g_points[i].z});

        QVERIFY(Enabled(w.frame, 33011));
        g_dupTolerance = 0.005;
        Choose(w.frame, 33011);
        QPointer<CTunnelDevelopWindow> d = Window(w.frame);
        QVERIFY(d);
        QVERIFY(g_tunnelDlg);
        QVERIFY(Checked(w.frame, 33011));
        QVERIFY(Control<QRadioButton>(d, "1080")->isChecked());
        QVERIFY(!Control<QPushButton>(d, "1136")->isEnabled());
        QVERIFY(!Control<QPushButton>(d, "1139")->isEnabled());
        QCOMPARE(Control<QLineEdit>(d, "1084")->text(), QString(" 0.005"));  // the duplicate distance
        QCOMPARE(Control<QLineEdit>(d, "1082")->text(), QString(" 30.0"));

        Press(d, "1079");
        QCOMPARE(Control<QPushButton>(d, "1132")->text(), QString::fromUtf8("基点1"));
        QVERIFY(Control<QPushButton>(d, "1139")->isEnabled());
        // The axis from G1 to G7 (20 m north), picked in the plan view.
        if (g_birdsEyeOn) Choose(w.frame, 32805);
        w.frame->ExecuteCommand(32800);  // the overall view
        w.view->grab();
        Press(d, "1132");
        QVERIFY(Control<QPushButton>(d, "1132")->isChecked());
        Click(w.view, WindowPosition(1));
        QCOMPARE(Text(d, "1155"), QString("NO 1"));
        QVERIFY(!Control<QPushButton>(d, "1132")->isChecked());
        Press(d, "1133");
        Click(w.view, WindowPosition(9));
        QCOMPARE(Text(d, "1156"), QString("NO 9"));
        // Delete in the view takes it back; the right one is picked again.
        w.view->setFocus();
        QTest::keyClick(w.view, Qt::Key_Delete);
        QCOMPARE(Text(d, "1156"), QString(""));
        Press(d, "1133");
        Click(w.view, WindowPosition(7));
        QCOMPARE(Text(d, "1156"), QString("NO 7"));

        // A width that is no number is told and stays to be put right; developing then waits
        // for a number rather than using the width before.
        auto leave = [](QLineEdit* edit, const char* text) {
            edit->setText(QString::fromUtf8(text));
            QFocusEvent out(QEvent::FocusOut);
            QApplication::sendEvent(edit, &out);
        };
        for (const char* bad : {"abc", "1,5", "1e309", "nan"}) {
            ClearRecordedMessages();
            leave(Control<QLineEdit>(d, "1082"), bad);
            QCOMPARE(Control<QLineEdit>(d, "1082")->text(), QString(bad));
            QCOMPARE(RecordedMessages().size(), size_t{1});
            QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                     QString::fromUtf8("展開幅には数値を入力してください。"));
            Press(d, "1135");
            QCOMPARE(g_points[3].y, before[2][1]);
            QVERIFY(Control<QPushButton>(d, "1135")->isEnabled());
        }
        leave(Control<QLineEdit>(d, "1082"), "30");
        QCOMPARE(Control<QLineEdit>(d, "1082")->text(), QString(" 30.0"));

        Press(d, "1135");
        QVERIFY(Control<QPushButton>(d, "1136")->isEnabled());
        QVERIFY(!Control<QPushButton>(d, "1135")->isEnabled());
        QVERIFY(g_points[3].y != before[2][1]);

        // Enter and Esc leave the window open.
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Return);
        QVERIFY(d && d->isVisible());

        // The view command closes it, and the points are no longer developed.
        Choose(w.frame, 33011);
        QVERIFY(!g_tunnelDlg);
        QVERIFY(!d || !d->isVisible());
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            QCOMPARE(g_points[i].x, before[i - 1][0]);
            QCOMPARE(g_points[i].y, before[i - 1][1]);
            QCOMPARE(g_points[i].z, before[i - 1][2]);
        }
        QCOMPARE(g_points[1].invalid, int16_t(3));  // on the axis: kept as the command leaves it

        // Opened again; the close box turns the axis marks into ordinary invalid points.
        Choose(w.frame, 33011);
        QPointer<CTunnelDevelopWindow> again = Window(w.frame);
        QVERIFY(again && again != d);
        again->close();
        QVERIFY(!g_tunnelDlg);
        QCOMPARE(g_points[1].invalid, int16_t(1));
        QVERIFY(!Checked(w.frame, 33011));
    }

    // Developed points never reach a file or another document: a save writes the survey's
    // own coordinates (the same bytes as a save before the development) and the window
    // shows them restored; another document opened while they are developed keeps its own
    // coordinates when the window closes.
    void developedPointsStayInTheWindow() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        const fs::path dir = fs::path(m_root.path().toStdString()) / "developed";
        fs::create_directories(dir);
        const fs::path site = dir / "site.RND";
        fs::copy_file(TestData("plan_grid.RND"), site);
        const fs::path other = TestData("host_extra.RND");
        OpenFile(w.frame, other);
        std::vector<std::array<double, 3>> otherAlone;
        for (int32_t i = 1; i <= g_pointCount; ++i) otherAlone.push_back({g_points[i].x, g_points[i].y, g_points[i].z});

        OpenFile(w.frame, site);
        QCOMPARE(g_pointCount, 9);
        w.frame->ExecuteCommand(cmd::kFileSave);
        std::string saved;
        QVERIFY(ReadFileBytes(site, saved));
        QPointer<CTunnelDevelopWindow> d = Develop(w);
        QVERIFY(d);
        g_dataChanged = -1;
        w.frame->ExecuteCommand(cmd::kFileSave);
        std::string savedDeveloped;
        QVERIFY(ReadFileBytes(site, savedDeveloped));
        // The same names and coordinates; the axis points keep the mark the development gave.
        QCOMPARE(Coordinates(savedDeveloped), Coordinates(saved));
        QCOMPARE(Coordinates(saved).size(), size_t{9});
        QVERIFY(!g_tunnelDlg->state.Developed());
        QVERIFY(!Control<QPushButton>(d, "1136")->isEnabled());
        QVERIFY(Control<QPushButton>(d, "1135")->isEnabled());

        Press(d, "1135");
        QVERIFY(g_tunnelDlg->state.Developed());
        QueueMessageAnswer(msg::kIdNo);  // the changes to the developed points are not kept
        OpenFile(w.frame, other);
        QVERIFY(g_tunnelDlg && !g_tunnelDlg->state.Developed());
        Choose(w.frame, 33011);  // closed
        QVERIFY(!g_tunnelDlg);
        QCOMPARE(g_pointCount, static_cast<int32_t>(otherAlone.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            QCOMPARE(g_points[i].x, otherAlone[i - 1][0]);
            QCOMPARE(g_points[i].y, otherAlone[i - 1][1]);
            QCOMPARE(g_points[i].z, otherAlone[i - 1][2]);
        }
    }

private:
    // The window opened and the plan grid developed about the axis G1 to G7.
    CTunnelDevelopWindow* Develop(MainWindow& w) {
        Choose(w.frame, 33011);
        CTunnelDevelopWindow* d = Window(w.frame);
        if (!d) return nullptr;
        Press(d, "1079");
        if (g_birdsEyeOn) Choose(w.frame, 32805);
        w.frame->ExecuteCommand(32800);
        w.view->grab();
        Press(d, "1132");
        Click(w.view, WindowPosition(1));
        Press(d, "1133");
        Click(w.view, WindowPosition(7));
        Press(d, "1135");
        return g_tunnelDlg && g_tunnelDlg->state.Developed() ? d : nullptr;
    }

    QTemporaryDir m_root;
};

QTEST_MAIN(TunnelUiTest)
#include "tunnel_uitest.moc"
