// The section windows of the road workflow on the real jacksboro scatter survey, reached
// from the menus: TIN, four IPs, stations every 20 m, sections from the TIN saved with the
// route and a plan file read in the earthwork dialog. Each window is zoomed out with its
// buttons and the wheel and brought back with 全体; the pictures are then compared with
// the mapping worked out here from the section records alone.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "../support/road_day.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "section/ui/cross_section_window.h"
#include "section/ui/long_section_window.h"
#include "section/ui/section_frame_widget.h"
#include "section/ui/section_shift_window.h"
#include "shell/tool_windows.h"
#include "shell/ui/main_frame.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kRouteSave = 32773;
constexpr int kTinSections = 32819;
constexpr int kEarthworkCalc = 32897;
constexpr int kCrossSectionWindow = 32822;
constexpr int kLongSectionWindow = 32823;
constexpr int kShiftWindow = 33069;

QString g_root;

// A plan for each section: a road 2 m below the centre, 8 m wide each side, slopes rising
// 1:1 to 20 m out (the reader closes them against the ground).
void WritePlanFile(const fs::path& path) {
    std::string text(5 * 22, ' ');
    for (int i = 0; i < 5; ++i) text.replace(i * 22, 22, "********************\r\n");
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection& s = *GetCrossSection(k);
        const double road = s.height - 2.0;
        text += FormatString("%3d%-12.12s%12.3f%12.3f%12.3f%3d\r\n", k, s.name, s.distance, road,
                             0.0, 0);
        for (const double sign : {-1.0, 1.0})
            for (const double out : {8.0, 20.0})
                text +=
                    FormatString("%10.3f%10.3f\r\n", sign * out, road + std::max(0.0, out - 8.0));
        text += "E\r\n";
    }
    QVERIFY(WriteFileBytes(path, text));
}

// The section window of `kind` opened from its menu command at `size`.
template <typename W>
W* OpenWindow(CMainFrame* main, int command, ToolWindow kind, QSize size) {
    Choose(main, command);
    auto* window = dynamic_cast<W*>(GetToolWindow(kind));
    if (!window) return nullptr;
    window->resize(size);
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Zoomed out with 縮小 and a wheel turn, then 全体.
void ZoomOutThenAll(QWidget* window, CSectionFrameWidget* frame) {
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Control<QPushButton>(window, "1024"), Qt::LeftButton);
    const QPointF at(frame->width() / 3.0, frame->height() / 3.0);
    QWheelEvent turn(at, frame->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame, &turn);
    QTest::mouseClick(Control<QPushButton>(window, "1022"), Qt::LeftButton);
    // The scale is worked out as the frame is painted.
    frame->repaint();
}

// The closed-form mapping of a frame w x h pixels: scale `ppm`, (origin offset, origin
// height) at the centre, truncation toward zero.
struct Mapping {
    int w = 0, h = 0;
    double ppm = 0, offsetOrigin = 0, heightOrigin = 0;
    QPoint At(double offset, double height) const {
        return {w / 2 + static_cast<int>(std::trunc(ppm * (offset - offsetOrigin))),
                h / 2 - static_cast<int>(std::trunc(ppm * (height - heightOrigin)))};
    }
    bool Inside(QPoint p) const { return p.x() > 0 && p.x() < w - 1 && p.y() > 0 && p.y() < h - 1; }
};

// The scale at which spans of width x height metres fit w x h pixels with 5 % margins.
double FitScale(int w, int h, double width, double height) {
    return 0.9 * std::min(w / width, h / height);
}

// The cross-section windows' spans: every point of every section, each section standing
// with its centre in the middle.
void CentredSpans(double& width, double& height) {
    double farOffset = 0, farHeight = 0;
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        const CrossSection& s = *GetCrossSection(n);
        for (int32_t j = 1; j <= std::max(s.leftCount, s.rightCount); ++j) {
            if (j <= s.leftCount) {
                farOffset = std::max(farOffset, std::fabs(s.points[j].leftOffset));
                farHeight = std::max(farHeight, std::fabs(s.points[j].leftHeight - s.height));
            }
            if (j <= s.rightCount) {
                farOffset = std::max(farOffset, std::fabs(s.points[j].rightOffset));
                farHeight = std::max(farHeight, std::fabs(s.points[j].rightHeight - s.height));
            }
        }
    }
    width = 2 * farOffset;
    height = 2 * farHeight;
}

// The section whose points lie farthest above or below its centre.
int32_t SteepestSection() {
    int32_t best = 1;
    double most = -1;
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        const CrossSection& s = *GetCrossSection(n);
        for (int32_t j = 1; j <= s.leftCount; ++j)
            if (std::fabs(s.points[j].leftHeight - s.height) > most)
                most = std::fabs(s.points[j].leftHeight - s.height), best = n;
        for (int32_t j = 1; j <= s.rightCount; ++j)
            if (std::fabs(s.points[j].rightHeight - s.height) > most)
                most = std::fabs(s.points[j].rightHeight - s.height), best = n;
    }
    return best;
}

void ShowSectionNumber(QWidget* window, int32_t n) {
    QLineEdit* box = Control<QLineEdit>(window, "1031");
    box->setFocus();
    box->setText(QString::number(n));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(g_currentSection, n);
}

bool Mark(const QImage& image, QPoint at) {
    return Near(image, at, Rgb(g_sectionViewColors[5])) ||
           Near(image, at, Rgb(g_sectionViewColors[10]));
}

// The labels are drawn in cyan for these tests; a pixel of text, smoothed or not, is a
// shade of it on the black background, which nothing else drawn is.
constexpr uint32_t kLabelColour = 0x00FFFF;
bool LabelPixel(QRgb p) {
    return qRed(p) < 40 && qGreen(p) > 60 && std::abs(qGreen(p) - qBlue(p)) < 40;
}

// Label pixels on the outermost rows and columns: a label cut by the edge.
int LabelPixelsOnTheEdge(const QImage& image) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += LabelPixel(image.pixel(x, 0)) + LabelPixel(image.pixel(x, image.height() - 1));
    for (int y = 0; y < image.height(); ++y)
        n += LabelPixel(image.pixel(0, y)) + LabelPixel(image.pixel(image.width() - 1, y));
    return n;
}

// Drags the drawing with the right button by (dx, dy) pixels, one pixel a step.
void RightDrag(CSectionFrameWidget* frame, int dx, int dy) {
    QPoint at(frame->width() / 2, frame->height() / 2);
    QTest::mousePress(frame, Qt::RightButton, Qt::NoModifier, at);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int k = 1; k <= steps; ++k) {
        const QPoint next(frame->width() / 2 + dx * k / steps,
                          frame->height() / 2 + dy * k / steps);
        QMouseEvent move(QEvent::MouseMove, next, frame->mapToGlobal(next), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &move);
        at = next;
    }
    QTest::mouseRelease(frame, Qt::RightButton, Qt::NoModifier, at);
}
}  // namespace

class SectionWindowsDayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        UseProgramFolderIn(g_root);
        QVERIFY(Start(m_main, QSize(1000, 760)));
        g_sectionViewColors[7] = kLabelColour;
        CMainFrame* frame = m_main.frame;
        road_day::OpenSurveyWithTin(frame);
        road_day::TypeFourIps(frame);
        road_day::StationsEvery20m(frame);
        QVERIFY(!QTest::currentTestFailed());
        const fs::path dir = fs::path(g_root.toStdString()) / "road";
        fs::create_directories(dir);
        const fs::path route = dir / "road.ALG";
        QueueFileDialogAnswer(route.string());
        Choose(frame, kRouteSave);
        // Sections from the TIN, saved with the route: the earthwork's current ground.
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1007")->click(); });
        QueueMessageAnswer(msg::kIdYes);
        QueueFileDialogAnswer(route.string());
        QueueMessageAnswer(msg::kIdNo);
        Choose(frame, kTinSections);
        QCOMPARE(g_crossSectionCount, g_stationCount);
        // The plan file read through the earthwork dialog, which is then left.
        const fs::path plan = dir / "plan.ODN";
        WritePlanFile(plan);
        QueueFileDialogAnswer(plan.string());
        bool asked = false;
        WhenModal("earthworkCalcDialog", [&](QWidget* dlg) {
            asked = true;
            Control<QPushButton>(dlg, "1051")->click();
            Control<QPushButton>(dlg, "1088")->click();
        });
        frame->ExecuteCommand(kEarthworkCalc);
        QTRY_VERIFY(asked);
        QCOMPARE(g_planSectionCount, g_crossSectionCount);
    }

    // 全体 fits every section: the steepest section's points, at the common scale of all
    // sections, land on their marks inside the frame, and the scale is the tighter of the
    // two fits, so that the drawing reaches across 90 % of the frame one way.
    void crossSectionWindowFitsTheSections() {
        auto* window = OpenWindow<CCrossSectionDlg>(m_main.frame, kCrossSectionWindow,
                                                    ToolWindow::kSection, QSize(820, 520));
        QVERIFY(window);
        CSectionFrameWidget* frame = window->FrameWidget();
        ShowSectionNumber(window, SteepestSection());
        ZoomOutThenAll(window, frame);
        double width = 0, height = 0;
        CentredSpans(width, height);
        const CrossSection& s = *GetCrossSection(g_currentSection);
        Mapping m{frame->width(), frame->height(),
                  FitScale(frame->width(), frame->height(), width, height), 0.0, s.height};
        const QImage image = frame->grab().toImage();
        int marks = 0;
        for (int32_t j = 1; j <= std::max(s.leftCount, s.rightCount); ++j) {
            for (const bool right : {false, true}) {
                if (j > (right ? s.rightCount : s.leftCount)) continue;
                const SectionPoint& p = s.points[j];
                const QPoint at = m.At(right ? p.rightOffset : p.leftOffset,
                                       right ? p.rightHeight : p.leftHeight);
                QVERIFY2(m.Inside(at),
                         qPrintable(QString("point %1 at %2,%3").arg(j).arg(at.x()).arg(at.y())));
                QVERIFY2(Mark(image, at),
                         qPrintable(QString("no mark at %1,%2").arg(at.x()).arg(at.y())));
                ++marks;
            }
        }
        QVERIFY(marks >= 2);
        QCOMPARE(LabelPixelsOnTheEdge(image), 0);
        Choose(m_main.frame, kCrossSectionWindow);
    }

    // The shift window draws the plan read in the earthwork dialog: the road 2 m below the
    // centre and its slopes, where the mapping puts them after 全体.
    void shiftWindowDrawsThePlanLine() {
        auto* window = OpenWindow<CODN_SFT>(m_main.frame, kShiftWindow, ToolWindow::kSectionShift,
                                            QSize(820, 560));
        QVERIFY(window);
        CSectionFrameWidget* frame = window->FrameWidget();
        ShowSectionNumber(window, g_crossSectionCount / 2);
        ZoomOutThenAll(window, frame);
        // A grid of 10 m, so that grid lines do not hide the line.
        QLineEdit* grid = Control<QLineEdit>(window, "1020");
        grid->setFocus();
        grid->setText("10");
        QTest::keyClick(grid, Qt::Key_Return);
        double width = 0, height = 0;
        CentredSpans(width, height);
        const CrossSection& s = *GetCrossSection(g_currentSection);
        const Mapping m{frame->width(), frame->height(),
                        FitScale(frame->width(), frame->height(), width, height), 0.0, s.height};
        const QImage image = frame->grab().toImage();
        const QRgb line = Rgb(g_sectionViewColors[1]);
        const double road = s.height - 2.0;
        // Along the road each side, and halfway up the first metres of each slope.
        for (const double sign : {-1.0, 1.0}) {
            for (const auto& [offset, height] :
                 {std::pair{2.0, road}, std::pair{6.0, road}, std::pair{9.0, road + 1}}) {
                const QPoint at = m.At(sign * offset, height);
                QVERIFY(m.Inside(at));
                QVERIFY2(Near(image, at, line), qPrintable(QString("no plan line at %1,%2 (%3 m)")
                                                               .arg(at.x())
                                                               .arg(at.y())
                                                               .arg(sign * offset)));
            }
        }
        Choose(m_main.frame, kShiftWindow);
    }

    // 全体 fits the route: the first and last stations' marks inside the frame at the
    // mapping of the stations' range, and the 20 m grid at 20 m of that scale.
    void longSectionWindowFitsTheRoute() {
        auto* window = OpenWindow<CLongSectionDlg>(m_main.frame, kLongSectionWindow,
                                                   ToolWindow::kLongSection, QSize(820, 480));
        QVERIFY(window);
        CSectionFrameWidget* frame = window->FrameWidget();
        ZoomOutThenAll(window, frame);
        const double first = g_stations[1].addedDistance,
                     last = g_stations[g_stationCount].addedDistance;
        double low = g_stations[1].groundZ, high = low;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            QCOMPARE(g_stations[i].heightValid, 1);
            low = std::min(low, g_stations[i].groundZ),
            high = std::max(high, g_stations[i].groundZ);
        }
        const Mapping m{frame->width(), frame->height(),
                        FitScale(frame->width(), frame->height(), last - first, high - low),
                        (first + last) / 2, (low + high) / 2};
        const QImage image = frame->grab().toImage();
        for (const int32_t i : {1, g_stationCount / 2, g_stationCount}) {
            const QPoint at = m.At(g_stations[i].addedDistance, g_stations[i].groundZ);
            QVERIFY2(m.Inside(at),
                     qPrintable(QString("station %1 at %2,%3").arg(i).arg(at.x()).arg(at.y())));
            QVERIFY2(Mark(image, at),
                     qPrintable(
                         QString("no mark of station %1 at %2,%3").arg(i).arg(at.x()).arg(at.y())));
        }
        // The grid's vertical lines at the multiples of 20 m, seen on the top row of the
        // frame clear of the labels.
        const QRgb gridColour = Rgb(g_sectionViewColors[4]);
        int lines = 0;
        for (double d = std::ceil(first / 20) * 20; d <= last; d += 20) {
            const int x = m.At(d, 0).x();
            if (x < 60) continue;
            QVERIFY2(image.pixel(x, 1) == gridColour,
                     qPrintable(QString("no grid line at %1 m, column %2").arg(d).arg(x)));
            ++lines;
        }
        QVERIFY(lines > 10);
        QCOMPARE(LabelPixelsOnTheEdge(image), 0);
        Choose(m_main.frame, kLongSectionWindow);
    }

    // Labels near the frame's edges: dragged so that a height line lies 2 pixels below the
    // top edge and an offset line 3 pixels left of the right edge, neither label is cut.
    void labelsStayInsideTheFrame() {
        auto* window = OpenWindow<CCrossSectionDlg>(m_main.frame, kCrossSectionWindow,
                                                    ToolWindow::kSection, QSize(820, 520));
        QVERIFY(window);
        CSectionFrameWidget* frame = window->FrameWidget();
        ZoomOutThenAll(window, frame);
        const SectionFrame& f = frame->Frame();
        // The top height label's row and the rightmost offset label's column, as the
        // labels are spaced: multiples of the step (10 m, 20 m, 50 m, ... below 20 labels).
        auto step = [&f](double range) {
            for (double k : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0})
                if (range / (f.gridInterval * k) < 20) return f.gridInterval * k;
            return 0.0;
        };
        const double hStep = step(f.Height() * f.metresPerPixel),
                     dStep = step(f.Width() * f.metresPerPixel);
        QVERIFY(hStep > 0 && dStep > 0);
        const SectionWorld topLeft = SectionScreenToWorld(f, 0, 0),
                           bottomRight = SectionScreenToWorld(f, f.right, 0);
        const int top = SectionWorldToScreen(f, 0, std::floor(topLeft.height / hStep) * hStep).y;
        const int right =
            SectionWorldToScreen(f, std::floor(bottomRight.offset / dStep) * dStep, 0).x;
        RightDrag(frame, (f.Width() - 3) - right, 2 - top);
        QApplication::processEvents();
        const QImage image = frame->grab().toImage();

        QCOMPARE(LabelPixelsOnTheEdge(image), 0);
        Choose(m_main.frame, kCrossSectionWindow);
    }

private:
    MainWindow m_main;
};

int main(int argc, char** argv) {
    return RunWindowTest<SectionWindowsDayTest>(argc, argv, &g_root);
}

#include "section_windows_day_uitest.moc"
