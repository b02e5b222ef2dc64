// A 1920 x 1080 screen at a scale factor of 1.5 (1280 x 720 in the program's pixels): every
// window that the menus and toolbars open lies, with the window manager's title bar and
// borders, inside the screen's free area and is wide enough for its title; 段彩表示 opened
// in 縞段彩, its tallest form, keeps its title bar on the screen.
#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <set>

#include "../support/laptop_screen.h"
#include "../support/ui_driver.h"
#include "../support/window_walk.h"
#include "shell/tool_windows.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr QSize kLargeScreen(1920, 1080);
}  // namespace

class ScaledScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(window_walk::Prepare(m_dir, m_folder)); }

    void theScreenIsScaled() {
        QScreen* screen = QGuiApplication::primaryScreen();
        // QSize times 2 and then divided by 3 turns 1920 x 1080 into 3840 x 2160 and then 1280 x
        // 720, the size the program sees in its own pixels.
        QCOMPARE(screen->geometry().size(), kLargeScreen * 2 / 3);
        QCOMPARE(screen->devicePixelRatio(), 1.5);
    }

    void colourBandsInStripesKeepTheirTitleBarOnTheScreen() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        // The first pass checks the dialog over a normal frame and the second over the maximised
        // frame; the short wait lets the maximise take effect before the command runs.
        for (const bool maximised : {false, true}) {
            if (maximised) {
                w.frame->showMaximized();
                QTest::qWait(10);
            }
            // Both globals are cleared before each pass, so the dialog opens from the same state
            // both times and the radio check below holds for each pass.
            g_colorBandOn = 0;
            g_colorBandParams.mode = 0;
            Choose(w.frame, 32786);
            auto* dialog = dynamic_cast<QDialog*>(GetToolWindow(ToolWindow::kColorBand));
            QVERIFY(dialog && dialog->isVisible());
            QVERIFY(Control<QRadioButton>(dialog, "1079")->isChecked());
            // Gives the window manager time to place the dialog and add its frame before
            // FitsFreeArea measures it.
            QTest::qWait(20);
            QString why;
            QVERIFY2(laptop::FitsFreeArea(dialog, &why), qPrintable(why));
            // Closes the dialog, so the second pass opens it afresh instead of finding it already
            // open.
            CloseToolWindows();
        }
    }

    void everyWindowFitsTheScaledScreen() {
        MainWindow w;
        QVERIFY(Start(w));
        QStringList faults;
        std::set<QString> seen;
        auto check = [&](const window_walk::Visit& v) {
            QWidget* window = v.window;
            const QString name = window_walk::NameOf(window);
            // A window reached by several commands is checked only at its first visit, so each
            // name appears in the fault list at most once per check.
            if (!seen.insert(name).second) return;
            QString why;
            if (!laptop::FitsFreeArea(window, &why))
                faults << QString("%1 (command %2, \"%3\"): %4").arg(name).arg(v.command).arg(window->windowTitle()).arg(why);
            const int frameWidth = laptop::FrameOf(window).width();
            // Untitled windows need no room for a title and are left out of this width check.
            if (!window->windowTitle().isEmpty() && frameWidth < laptop::TitleNeeds(window))
                faults << QString("%1 (command %2): %3 px wide, its title \"%4\" needs %5")
                              .arg(name).arg(v.command).arg(frameWidth).arg(window->windowTitle())
                              .arg(laptop::TitleNeeds(window));
        };
        // The second callback does nothing; Walk returns the number of commands it chose, which is
        // logged with the count of distinct windows seen.
        const int chosen = window_walk::Walk(w.frame, m_folder, check, [](QWidget*, int) {});
        qInfo("%d commands chosen, %d windows checked", chosen, static_cast<int>(seen.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        // These windows must have been reached, so a walk that opens too little cannot pass merely
        // because its fault list is empty.
        for (const char* name : {"CColorBandDlg", "ipListDialog", "routeCalcDialog", "meshAreaDialog"})
            QVERIFY2(seen.count(name), name);
    }

private:
    // Owns the temporary folder for the test's lifetime; Prepare fills it and sets m_folder, from
    // which plan_grid.RND is opened.
    QTemporaryDir m_dir;
    fs::path m_folder;
};

// Runs the test class on a kLargeScreen screen at scale 1.5, so the program works in 1280 x 720.
int main(int argc, char** argv) { return laptop::Run<ScaledScreenTest>(argc, argv, nullptr, kLargeScreen, "1.5"); }

#include "scaled_screen_uitest.moc"
