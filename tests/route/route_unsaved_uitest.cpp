// Route work is never thrown away without a question: random sequences of route edits made
// through the program's own windows (IP list cells, plus stakes, the station calculation, an
// IP put in with the mouse on the view),
// then the program ended, another survey opened (or the last one again from the recent
// files) or another route read, with each answer to
// the question "縦横断データ（…）への変更を保存しますか?". The witnesses are the route file
// on the disk and the route in memory after the step; whether the sequence changed anything
// is known from what was typed, not from the program. A new document keeps the route and
// asks nothing.
// NOSTREL_RANDOM_COUNT sets how many rounds of sequences run (1 by default).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../support/test_data.h"
#include "../support/random_count.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "route/ui/ip_list_dialog.h"
#include "route/ui/plus_stake_dialog.h"
#include "shell/tool_windows.h"
#include "shell/ui/flex_grid.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kRouteRead = 32772;
constexpr int kIpList = 32811;
constexpr int kPlusStakes = 32806;
constexpr int kIpInsert = 32976;
constexpr int kBirdsEye = 32805;
constexpr const char* kQuestionStart = "縦横断データ（";

enum class Step { kQuit, kOpenSurvey, kOpenRecent, kReadRoute, kNewDocument };
enum class Edit { kRadius, kX, kStake, kCalculation, kInsertByMouse };

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The radius on the route file's line of IP table row `row` (BP is row 1, on the line after
// the parameters), read from its columns as another program would: name, number, X, Y, R.
double FileRadius(const fs::path& alg, int row) {
    std::istringstream lines(Bytes(alg));
    std::string line;
    for (int k = 0; k <= row && std::getline(lines, line); ++k) {
    }
    char name[16] = {};
    int number = 0;
    double x = 0, y = 0, r = -1;
    if (std::sscanf(line.c_str(), "%15s %d %lf %lf %lf", name, &number, &x, &y, &r) != 5) return -1;
    return r;
}

void ClickCell(CMSFlexGrid* grid, int row, int col) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, col)).center(),
                      QApplication::doubleClickInterval() + 50);
}

void Type(QLineEdit* editor, const QString& text) {
    QVERIFY(editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

template <typename Window>
Window* OpenList(CMainFrame* frame, int command, ToolWindow slot) {
    if (!GetToolWindow(slot)) Choose(frame, command);
    return dynamic_cast<Window*>(GetToolWindow(slot));
}

// What a sequence left that a save would have to keep: the radius typed last into each IP.
struct Typed {
    bool changed = false;
    std::map<int, double> radius;  // IP row -> radius
};
}  // namespace

class RouteUnsavedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        UseProgramFolderIn(m_dir.path());
        QApplication::setQuitOnLastWindowClosed(false);
        m_rounds = testsupport::RandomCaseCount(1);
    }

    void cleanup() { SetMessageHandler(nullptr); }

    // Every step with every answer, after a random sequence that changes the route and
    // after one that types the values already there.
    void askedBeforeRouteWorkGoes() {
        std::mt19937 random(60);
        int trials = 0;
        for (int round = 0; round < m_rounds; ++round)
            for (const Step step : {Step::kQuit, Step::kOpenSurvey, Step::kOpenRecent, Step::kReadRoute, Step::kNewDocument})
                for (const int answer : {msg::kIdYes, msg::kIdNo, msg::kIdCancel})
                    for (const bool change : {true, false}) {
                        if (!change && answer != msg::kIdYes) continue;  // nothing is asked then
                        const unsigned seed = random();
                        Trial(step, answer, change, seed);
                        if (QTest::currentTestFailed()) {
                            qWarning("seed %u, step %d, answer %d, change %d", seed, static_cast<int>(step), answer,
                                     change);
                            return;
                        }
                        ++trials;
                    }
        qInfo("%d sequences ran clean", trials);
    }

private:
    void Trial(Step step, int answer, bool change, unsigned seed) {
        std::mt19937 random(seed);
        // Fresh files for each trial: the route, another route, two surveys.
        const fs::path folder = fs::path(m_dir.path().toStdString()) / ("t" + std::to_string(seed));
        fs::create_directories(folder);
        const fs::path data = TestData("");
        for (const char* name : {"plan_grid.RND", "plan_grid.TRI", "plan_grid.BND", "host_extra.RND"})
            fs::copy_file(data / name, folder / name, fs::copy_options::overwrite_existing);
        for (const char* route : {"route1", "route2"})
            for (const char* ext : {".ALG", ".RSN", ".RUT", ".YSO"})
                fs::copy_file(data / "route" / (std::string("fixture") + ext), folder / (std::string(route) + ext),
                              fs::copy_options::overwrite_existing);
        // The other route differs: IP 1 of radius 250.
        {
            std::string text = Bytes(folder / "route2.ALG");
            const size_t at = text.find("   200.000   100.000   100.000");
            QVERIFY(at != std::string::npos);
            text.replace(at, 10, "   250.000");
            std::ofstream(folder / "route2.ALG", std::ios::binary) << text;
        }
        const fs::path route = folder / "route1.ALG";

        InitDataModel();
        ClearRecordedMessages();
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, folder / "plan_grid.RND");
        const int surveyPoints = g_pointCount;
        QueueFileDialogAnswer(route.string());
        w.frame->ExecuteCommand(kRouteRead);
        QCOMPARE(g_ipPointCount, 5);
        const std::string stored = Bytes(route);

        // The sequence.
        Typed typed;
        const int edits = change ? 1 + static_cast<int>(random() % 4) : 1 + static_cast<int>(random() % 2);
        for (int e = 0; e < edits; ++e) {
            const Edit edit = change ? static_cast<Edit>(random() % 5) : static_cast<Edit>(random() % 2);
            auto* ips = OpenList<CIpListDlg>(w.frame, kIpList, ToolWindow::kIpList);
            QVERIFY(ips);
            const int row = 2 + static_cast<int>(random() % 3);  // IP 1 to 3
            switch (edit) {
                case Edit::kRadius: {
                    const double now = g_ipPoints[row].radius;
                    const QString text = QString::number(change ? (random() % 2 ? now + 10 : 123.456) : now, 'f', 3);
                    const double value = text.toDouble();
                    ClickCell(ips->Grid(), row, 5);
                    Type(ips->CellEditor(), text);
                    QCOMPARE(g_ipPoints[row].radius, value);
                    if (value != now) typed.changed = true;
                    typed.radius[row] = value;
                    break;
                }
                case Edit::kX: {
                    const double now = g_ipPoints[row].x;
                    // A change in the five decimals the cell shows; no change typed with every
                    // digit the IP holds (one computed, or put in by the mouse, has more than five,
                    // and the route file keeps them).
                    const QString text = change ? QString::number(now + 1.25, 'f', 5) : QString::number(now, 'g', 17);
                    const double value = text.toDouble();
                    ClickCell(ips->Grid(), row, 3);
                    Type(ips->CellEditor(), text);
                    QCOMPARE(g_ipPoints[row].x, value);
                    if (value != now) typed.changed = true;
                    break;
                }
                case Edit::kStake: {
                    auto* stakes = OpenList<CPlusStakeDlg>(w.frame, kPlusStakes, ToolWindow::kPlusStake);
                    QVERIFY(stakes);
                    const int count = g_plusStakeCount;
                    ClickCell(stakes->Grid(), count + 1, 1);
                    Type(stakes->CellEditor(), QString::number(55 + 10 * e));
                    QCOMPARE(g_plusStakeCount, count + 1);
                    typed.changed = true;
                    break;
                }
                case Edit::kInsertByMouse: {
                    if (g_birdsEyeOn) Choose(w.frame, kBirdsEye);
                    w.view->grab();  // places the IPs on the view
                    const int count = g_ipPointCount;
                    const int leg = 2 + static_cast<int>(random() % (count - 1));
                    auto at = [](int i) {
                        return QPoint(g_viewportCenterX + g_ipPoints[i].screenX, g_viewportCenterY - g_ipPoints[i].screenY);
                    };
                    Choose(w.frame, kIpInsert);
                    Click(w.view, (at(leg - 1) + at(leg)) / 2);
                    QCOMPARE(g_ipPointCount, count + 1);
                    w.frame->ExecuteCommand(kIpInsert);  // the tool off again
                    // The rows after the new IP moved on.
                    typed.radius.clear();
                    typed.changed = true;
                    break;
                }
                case Edit::kCalculation: {
                    const QString pitch = random() % 2 ? "25" : "30";
                    WhenModal([pitch](QWidget* dlg) {
                        Control<QLineEdit>(dlg, "1008")->setText(pitch);
                        Control<QPushButton>(dlg, "1007")->click();
                    });
                    Choose(w.frame, cmd::kRouteCalc);
                    QVERIFY(g_stationCount > 0);
                    typed.changed = true;
                    break;
                }
            }
        }
        QCOMPARE(typed.changed, change);
        const int32_t ipsBefore = g_ipPointCount;
        const int32_t stakesBefore = g_plusStakeCount;

        // The step, the question answered.
        int asked = 0;
        SetMessageHandler([&](const std::string& text, const std::string&, int buttons) {
            if (text.rfind(kQuestionStart, 0) == 0) {
                ++asked;
                return answer;
            }
            // Nothing else is saved on the way: the survey stays as it is on the disk.
            return (buttons & msg::kButtonMask) == msg::kYesNoCancel ? msg::kIdNo : DefaultAnswer(buttons);
        });
        const bool saves = change && answer == msg::kIdYes && step != Step::kNewDocument;
        bool closed = false;
        switch (step) {
            case Step::kQuit:
                if (saves) QueueFileDialogAnswer(route.string());
                closed = w.frame->close();
                break;
            case Step::kOpenSurvey:
                QueueFileDialogAnswer((folder / "host_extra.RND").string());
                if (saves) QueueFileDialogAnswer(route.string());
                w.frame->ExecuteCommand(cmd::kFileOpen);
                break;
            case Step::kOpenRecent:
                if (saves) QueueFileDialogAnswer(route.string());
                w.frame->ExecuteCommand(cmd::kFileRecent);  // the survey opened last
                break;
            case Step::kNewDocument:
                w.frame->ExecuteCommand(cmd::kFileNew);
                break;
            case Step::kReadRoute:
                // The question comes before the read's file dialog, which a cancel never shows.
                if (saves) QueueFileDialogAnswer(route.string());
                if (!change || answer != msg::kIdCancel) QueueFileDialogAnswer((folder / "route2.ALG").string());
                w.frame->ExecuteCommand(kRouteRead);
                break;
        }
        SetMessageHandler(nullptr);

        const bool keeps = step == Step::kNewDocument;
        QCOMPARE(asked, change && !keeps ? 1 : 0);
        const bool goesOn = !change || keeps || answer != msg::kIdCancel;
        // The file: the edits when saved, as it was otherwise.
        if (saves) {
            QVERIFY(Bytes(route) != stored);
            for (const auto& [row, radius] : typed.radius) QCOMPARE(FileRadius(route, row), radius);
        } else {
            QVERIFY(Bytes(route) == stored);
        }
        // Memory: the step done, or nothing changed by it.
        switch (step) {
            case Step::kQuit:
                QCOMPARE(closed, goesOn);
                QCOMPARE(w.frame->isVisible(), !goesOn);
                break;
            case Step::kOpenSurvey:
                QCOMPARE(g_pointCount != surveyPoints, goesOn);
                QCOMPARE(g_ipPointCount, goesOn ? 0 : ipsBefore);
                break;
            case Step::kOpenRecent:
                QCOMPARE(g_ipPointCount, goesOn ? 0 : ipsBefore);
                break;
            case Step::kNewDocument:
                QCOMPARE(g_ipPointCount, ipsBefore);
                QCOMPARE(g_plusStakeCount, stakesBefore);
                break;
            case Step::kReadRoute:
                QCOMPARE(g_ipPoints[2].radius == 250.0, goesOn);
                if (goesOn) QCOMPARE(g_plusStakeCount, 3);
                break;
        }
        if (!goesOn || keeps) {
            QCOMPARE(g_plusStakeCount, stakesBefore);
            for (const auto& [row, radius] : typed.radius) QCOMPARE(g_ipPoints[row].radius, radius);
        }
        CloseToolWindows();
    }

    QTemporaryDir m_dir;
    int m_rounds = 1;
};

int main(int argc, char** argv) { return RunWindowTest<RouteUnsavedTest>(argc, argv); }

#include "route_unsaved_uitest.moc"
