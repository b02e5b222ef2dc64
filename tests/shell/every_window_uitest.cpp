// Every dialog and tool window that the menus and toolbars open, on a 1366 x 768 laptop
// screen: each command is chosen in turn on a survey with its TIN, a route and its sections.
// Every window it brings up must lie, with the window manager's title bar and borders,
// inside the screen's free area, be wide enough to show its title and its numbers, and go
// when its close box is pressed. Every text box in it that holds a number is typed each text
// that is no number: leaving the box, and pressing the window's start button, tells once,
// naming the box, keeps the window open and changes nothing. Escape stops the dense contour
// drawing with the focus in any window that can be open meanwhile. The windows and boxes
// come from the menus and toolbars themselves, so a new command's window is checked without
// being named here.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "../support/bad_number_fields.h"
#include "../support/laptop_screen.h"
#include "../support/ui_driver.h"
#include "../support/window_walk.h"
#include "contour/contour_drawing.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/route_data.h"
#include "section/earthwork.h"
#include "section/section_records.h"
#include "shell/tool_windows.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
// What a dialog's start button can change: the data, the route and its parameters, the
// mesh area, the earthwork rates, the bands.
std::string DataState() {
    std::ostringstream s;
    s.precision(17);
    s << g_pointCount << ' ' << g_tinPresent << ' ' << g_ipPointCount << ' ' << g_stationCount << ' '
      << g_crossSectionCount << ' ' << g_plusStakeCount << '|';
    for (int32_t i = 1; i <= g_ipPointCount; ++i)
        s << g_ipPoints[i].x << ',' << g_ipPoints[i].y << ',' << g_ipPoints[i].radius << ' ';
    for (int32_t i = 1; i <= g_stationCount && g_stations; ++i) s << g_stations[i].addedDistance << ' ';
    s << '|' << g_stationInterval << ' ' << g_leftCutWidth << ' ' << g_rightCutWidth << ' ' << g_bpAddedDistance
      << ' ' << g_bpBackDistance << ' ' << g_epForwardDistance << ' ' << g_firstStationNumber << ' '
      << g_routeTolerance << '|' << g_meshOriginX << ' ' << g_meshOriginY << ' ' << g_meshRotation << ' '
      << g_meshLength << ' ' << g_meshWidth << ' ' << g_meshPitchLength << ' ' << g_meshPitchWidth << '|'
      << g_diversionRate << ' ' << g_areaTolerance << ' ' << g_heightScale << ' ' << g_colorBandOn << '|';
    const auto* bands = reinterpret_cast<const unsigned char*>(&g_colorBandParams);
    for (size_t k = 0; k < sizeof g_colorBandParams; ++k) s << static_cast<int>(bands[k]) << ',';
    return s.str();
}

// Texts that are no number: the shared table, a decimal comma, full-width digits.
std::vector<QString> TextsThatAreNoNumbers() {
    std::vector<QString> texts;
    for (const std::string& t : testsupport::BadNumberFields()) texts.push_back(QString::fromStdString(t));
    for (const char* t : {"1,5", "１２", "1.5.2"}) texts.push_back(QString::fromUtf8(t));
    return texts;
}

// The text boxes of the window that hold a number the user can type over.
std::vector<QLineEdit*> NumberBoxes(QWidget* window) {
    std::vector<QLineEdit*> boxes;
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        // A box that takes a name or an ID says so.
        if (!box->isVisible() || !box->isEnabled() || box->isReadOnly() || box->property("takesName").toBool())
            continue;
        if (qobject_cast<QAbstractSpinBox*>(box->parentWidget()) || qobject_cast<QComboBox*>(box->parentWidget()))
            continue;
        double v = 0;
        if (ParseNumberField(box->text().toStdString(), &v)) boxes.push_back(box);
    }
    return boxes;
}

// The button that starts the window's work: its default button, or the one of IDOK, unless
// it closes, cancels or picks a file; in a modal window without one, its first other button.
QPushButton* StartButton(QWidget* window) {
    static const QStringList notStarting = {"閉じる", "終了", "ｷｬﾝｾﾙ", "キャンセル", "中止", "選択", "参照", "戻る"};
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // A button that stays down is a mode, not a start.
        if (!b->isVisible() || !b->isEnabled() || b->isCheckable() || !(b->isDefault() || b->objectName() == "1"))
            continue;
        const QString text = b->text().remove('&').trimmed();
        if (std::none_of(notStarting.begin(), notStarting.end(), [&](const QString& n) { return text.contains(n); }))
            return b;
    }
    // A modal window whose buttons all end it (the ways to go on): the first of them.
    if (!window->isModal()) return nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible() || !b->isEnabled() || b->isCheckable()) continue;
        const QString text = b->text().remove('&').trimmed();
        if (std::none_of(notStarting.begin(), notStarting.end(), [&](const QString& n) { return text.contains(n); }))
            return b;
    }
    return nullptr;
}

// The user's typing over the box's text.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
            continue;
        }
        // Keys beyond ASCII (full-width digits) come as text, as an input method sends them.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// Enter in the box, which commits it in the windows that take a box's text on Enter; where
// that told nothing, leaving it as Tab would.
void CommitAndLeave(QPointer<QLineEdit> box) {
    const size_t told = RecordedMessages().size();
    QTest::keyClick(box, Qt::Key_Return);
    if (!box || RecordedMessages().size() != told) return;
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

// The program's messages for a text that is no number, each naming the box.
const QRegularExpression kNumberMessage(
    QString::fromUtf8("^(.+)(には.*(数値|整数)を入力してください|が数値ではありません)。$"));

// Whether the message says that the box holds no number. The merge dialog's own message
// names no box: it has only one.
bool Names(const std::string& message) {
    const QString text = QString::fromUtf8(message.c_str());
    return kNumberMessage.match(text).hasMatch() || text == QString::fromUtf8("入力できる文字は半角で[0～9][.]です。");
}

// Each text that is no number, typed into each number box of the window, then the window's
// start button pressed (or, in a window without one, Enter in the box and the box left):
// told once, naming a box; the window stays; nothing computed or changed.
void ExpectNumberBoxesRefuse(QWidget* window, const QString& name, QStringList& faults) {
    QPointer<QWidget> kept(window);
    for (QLineEdit* box : NumberBoxes(window)) {
        QPointer<QLineEdit> field(box);
        const QString original = box->text();
        for (const QString& bad : TextsThatAreNoNumbers()) {
            if (!kept || !kept->isVisible() || !field) return;
            QPointer<QPushButton> start = StartButton(kept);
            // A box left blank holds nothing typed: the start button may go on without it.
            if (start && bad.trimmed().isEmpty()) continue;
            const QString where = QString("%1, box %2, \"%3\" and %4")
                                      .arg(name, field->objectName(), bad, start ? start->text() : QString("Enter"));
            const std::string before = DataState();
            ClearRecordedMessages();
            Type(field, bad);
            // A validator that refused the keys leaves nothing to tell; a blank box may mean
            // nothing typed.
            const bool typed = field->text() == bad;
            const bool blank = bad.trimmed().isEmpty();
            if (start)
                start->click();
            else
                CommitAndLeave(field);
            const std::vector<RecordedMessage> told = RecordedMessages();
            if (DataState() != before) faults << where + ": changed the data";
            if (!kept || !kept->isVisible()) faults << where + ": closed the window";
            const bool toldOnce = told.size() == 1 && Names(told[0].text);
            if (typed && !blank && !toldOnce)
                faults << where + QString(": told %1 time(s)%2").arg(told.size())
                                      .arg(told.empty() ? QString() : QString(": ") + QString::fromUtf8(told[0].text.c_str()));
            if (blank && told.size() > 1) faults << where + QString(": told %1 times").arg(told.size());
            if (field) field->setText(original);
        }
    }
}
}  // namespace

class EveryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(window_walk::Prepare(m_dir, m_folder)); }

    void everyWindowFitsTheScreen() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), laptop::kScreen);
        MainWindow w;
        QVERIFY(Start(w));

        QStringList faults;
        QStringList numberFaults;
        std::set<QString> seen;
        std::set<QString> stayed;
        int boxes = 0;
        auto check = [&](const window_walk::Visit& v) {
            QWidget* window = v.window;
            const int id = v.command;
            const QString name = window_walk::NameOf(window);
            if (!v.modal) m_modeless[name] = id;
            if (!seen.insert(name).second) return;
            QString why;
            if (!laptop::FitsFreeArea(window, &why))
                faults << QString("%1 (command %2, \"%3\"): %4").arg(name).arg(id).arg(window->windowTitle()).arg(why);
            // Every text box shows its whole number (a path may scroll).
            for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
                if (!box->isVisible() || box->text().isEmpty() || box->text().contains('/')) continue;
                const int room = box->contentsRect().width() - 4;
                const int text = box->fontMetrics().horizontalAdvance(box->text());
                if (room < text)
                    faults << QString("%1 (command %2): box %3 shows \"%4\" in %5 px, it needs %6")
                                  .arg(name).arg(id).arg(box->objectName()).arg(box->text()).arg(room).arg(text);
            }
            // The title, within the frame's width.
            const int frameWidth = laptop::FrameOf(window).width();
            if (!window->windowTitle().isEmpty() && frameWidth < laptop::TitleNeeds(window))
                faults << QString("%1 (command %2): %3 px wide, its title \"%4\" needs %5")
                              .arg(name).arg(id).arg(frameWidth).arg(window->windowTitle())
                              .arg(laptop::TitleNeeds(window));
            boxes += static_cast<int>(NumberBoxes(window).size());
            ExpectNumberBoxesRefuse(window, QString("%1 (command %2)").arg(name).arg(id), numberFaults);
        };
        auto closeFailed = [&](QWidget* window, int id) {
            if (stayed.insert(window->objectName()).second)
                faults << QString("%1 (command %2): its close box does nothing").arg(window->objectName()).arg(id);
        };
        const int chosen = window_walk::Walk(w.frame, m_folder, check, closeFailed);
        qInfo("%d commands chosen, %d windows checked, %d number boxes typed", chosen, static_cast<int>(seen.size()),
              boxes);
        QVERIFY(chosen > 150);
        for (const QString& fault : faults + numberFaults) qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "windows cut or kept open (listed above)");
        QVERIFY2(numberFaults.isEmpty(), "boxes that took a text that is no number (listed above)");
        // The windows this screen was found to cut, and those whose boxes ran on with the
        // value before, among those checked.
        for (const char* name : {"dxf3dOutputDialog", "CColorBandDlg", "ipListDialog", "crossSectionWindow",
                                 "vecCreateDialog", "routeCalcDialog", "earthworkCalcDialog", "meshAreaDialog"})
            QVERIFY2(seen.count(name), name);
        QVERIFY(seen.size() >= 40);
        QVERIFY(boxes >= 100);
    }

    // With the dense contour lines being drawn, Escape stops them with the focus in any
    // window that stays open beside the main window (each found by the walk above), and
    // that press does nothing else: the window stays.
    void escapeStopsContourDrawingFromEveryWindow() {
        QVERIFY2(!m_modeless.empty(), "runs after everyWindowFitsTheScreen, which finds the windows");
        MainWindow w;
        QVERIFY(Start(w));
        window_walk::Load(w.frame, m_folder);
        QVERIFY(StartDenseContourDrawing(w.frame));

        QStringList faults;
        int tried = 0;
        int step = 120;
        for (const auto& [name, id] : m_modeless) {
            if (!Enabled(w.frame, id)) continue;
            QPointer<QWidget> window = window_walk::OpenNamed(w.frame, name, id);
            if (!window) continue;
            // The drawing starts over at a turn of the wheel in the view.
            QTRY_VERIFY(!IsDrawingContours());
            QWheelEvent wheel(QPointF(200, 150), w.view->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, step),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            step = -step;
            QApplication::sendEvent(w.view, &wheel);
            if (!IsDrawingContours()) {
                faults << name + ": the drawing did not start";
            } else {
                ++tried;
                window->activateWindow();
                QWidget* focus = window->focusWidget() ? window->focusWidget() : window.data();
                focus->setFocus();
                // As the window system delivers the key: to the window, which hands it on.
                if (QWindow* handle = window->windowHandle())
                    QTest::keyClick(handle, Qt::Key_Escape);
                else
                    QTest::keyClick(focus, Qt::Key_Escape);
                if (IsDrawingContours()) faults << QString("%1 (command %2): Escape did not stop the drawing").arg(name).arg(id);
                if (!window || !window->isVisible())
                    faults << QString("%1 (command %2): the Escape that stopped the drawing closed it").arg(name).arg(id);
            }
            for (QWidget* open : window_walk::OpenWindows(w.frame)) open->close();
            CloseToolWindows();
            ClearRecordedMessages();
        }
        SetContourDrawingWaitBytes(kContourDrawingWaitBytes);
        qInfo("Escape tried in %d windows", tried);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QVERIFY(tried >= 5);
    }

    // A window the user left, or that placed itself, with its inner edge on the screen's
    // edge comes back with its whole frame on the screen when it shows again: the window
    // manager's frame, not known before it is shown, is counted from the start.
    void windowsAtTheScreensEdgeShowTheirWholeFrame() {
        QVERIFY2(!m_modeless.empty(), "runs after everyWindowFitsTheScreen, which finds the windows");
        MainWindow w;
        QVERIFY(Start(w));
        window_walk::Load(w.frame, m_folder);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QStringList faults;
        int tried = 0;
        for (const auto& [name, id] : m_modeless) {
            if (!Enabled(w.frame, id)) continue;
            QPointer<QWidget> window = window_walk::OpenNamed(w.frame, name, id);
            if (!window || !window->parentWidget()) {
                CloseToolWindows();
                continue;
            }
            ++tried;
            const QSize size = window->size();
            for (const QPoint inner : {QPoint(area.left(), area.bottom() + 1 - size.height()), area.topLeft(),
                                       QPoint(area.right() + 1 - size.width(), area.top())}) {
                window->setGeometry(QRect(inner, size));
                window->hide();
                window->show();
                QTest::qWait(5);
                QString why;
                if (window && !laptop::FitsFreeArea(window, &why))
                    faults << QString("%1 (command %2) shown with its inner corner at %3,%4: %5")
                                  .arg(name).arg(id).arg(inner.x()).arg(inner.y()).arg(why);
            }
            for (QWidget* open : window_walk::OpenWindows(w.frame)) open->close();
            CloseToolWindows();
        }
        qInfo("%d windows shown at the edges", tried);
        for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "windows whose frame ran off the screen (listed above)");
        QVERIFY(tried >= 5);
    }

    // 段彩表示 in 縞段彩, where its band limits can be typed (the walk finds it in the
    // bird's-eye colours, where they cannot): 中心標高 and the others refuse each text that
    // is no number (the bands were once applied with the centre before).
    void colourBandLimitsRefuseTextsThatAreNoNumbers() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        g_colorBandOn = 0;
        Choose(w.frame, 32786);
        auto* dialog = dynamic_cast<QDialog*>(GetToolWindow(ToolWindow::kColorBand));
        QVERIFY(dialog && dialog->isVisible());
        Control<QRadioButton>(dialog, "1079")->click();
        QTest::qWait(5);
        const std::vector<QLineEdit*> boxes = NumberBoxes(dialog);
        QVERIFY(std::find(boxes.begin(), boxes.end(), Control<QLineEdit>(dialog, "1053")) != boxes.end());
        QStringList faults;
        ExpectNumberBoxesRefuse(dialog, "CColorBandDlg", faults);
        for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "boxes that took a text that is no number (listed above)");
        CloseToolWindows();
    }

    // 段彩表示 grows when 縞段彩 adds its rows; it moves up rather than past the screen's
    // lower edge, from wherever the user left it.
    void colourBandsGrowUpwards() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (const int bottomGap : {0, 40, 200}) {
            g_colorBandOn = 0;
            Choose(w.frame, 32786);
            auto* dialog = dynamic_cast<QDialog*>(GetToolWindow(ToolWindow::kColorBand));
            QVERIFY(dialog && dialog->isVisible());
            // Gradient first (the smaller form), placed near the lower edge.
            Control<QRadioButton>(dialog, "1080")->click();
            QTest::qWait(10);
            dialog->move(dialog->x(), std::max(area.top() + laptop::kDecoration.top(),
                                               area.bottom() - bottomGap - laptop::FrameOf(dialog).height()));
            QTest::qWait(10);
            const int before = dialog->height();
            Control<QRadioButton>(dialog, "1079")->click();
            QTest::qWait(10);
            QString why;
            QVERIFY2(laptop::FitsFreeArea(dialog, &why), qPrintable(QString("gap %1: %2").arg(bottomGap).arg(why)));
            QVERIFY(dialog->height() >= before);
            CloseToolWindows();
        }
    }

    // Enter in the file name of ３Ｄ-ＤＸＦ出力 presses 出力.
    void dxfOutputByEnter() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        const fs::path out = m_folder / "enter.DXF";
        bool closed = false;
        WhenModal("dxf3dOutputDialog", [&](QWidget* d) {
            auto* path = Control<QLineEdit>(d, "1167");
            path->setFocus();
            path->setText(QString::fromStdString(out.string()));
            QTest::keyClick(path, Qt::Key_Return);
            closed = !d->isVisible();
        });
        Choose(w.frame, 32849);
        QVERIFY(closed);
        QVERIFY(fs::exists(out));
    }

private:
    QTemporaryDir m_dir;
    fs::path m_folder;
    // The windows that stay open beside the main window, by name, with their command.
    std::map<QString, int> m_modeless;
};

int main(int argc, char** argv) { return laptop::Run<EveryWindowTest>(argc, argv); }

#include "every_window_uitest.moc"
