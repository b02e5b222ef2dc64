/*
 * Serves as the main drawing widget. It turns Qt mouse, wheel and key events into flags and
 * virtual keys for the view's handler functions. It registers command handlers and enable/check
 * rules by numeric id, and installs the drawing layers. A paint lets PaintView draw into the
 * locked back buffer, copies that buffer onto the widget, then draws tool and dialog overlays
 * straight onto the widget with QPainter. The global g_redrawMask asks for a full repaint when
 * negative, and each paint resets it to 0. Long contour runs proceed in batches on a zero-interval
 * single-shot timer, with progress in the status bar; Escape stops them. The destructor removes
 * the handlers that capture this widget.
 */
#include "view/ui/pelmo_3d_view.h"

#include <QApplication>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

#include "analysis/tunnel_command.h"
#include "model/ui/data_clear_dialog.h"
#include "analysis/simple_section.h"
#include "analysis/flow_tool.h"
#include "image/raster_trace.h"
#include "model/progress.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "pointedit/area_edit_commands.h"
#include "pointedit/ui/xy_swap_dialog.h"
#include "pointedit/xy_swap.h"
#include "pointedit/line_numbers.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/back_buffer.h"
#include "view/birds_eye_camera.h"
#include "view/color_band_gizmo.h"
#include "view/display_flags.h"
#include "view/pick_overlay.h"
#include "view/raster_primitives.h"
#include "image/image_drawing.h"
#include "image/image_placement_dialog.h"
#include "image/ui/image_save_dialog.h"
#include "image/view_image_export.h"
#include "view/triangle_pass.h"
#include "contour/contour_drawing.h"
#include "dxf/vector_editor.h"
#include "view/dxf_layer_painter.h"
#include "view/mesh_layer_painter.h"
#include "view/north_arrow.h"
#include "view/simple_contours.h"
#include "view/slope_lines.h"
#include "contour/slice_line_tool.h"
#include "section/section_drawing.h"
#include "view/display_settings.h"
#include "view/overview.h"
#include "view/ui/back_buffer_blit.h"
#include "view/ui/legend_windows.h"
#include "view/ui/overview_window.h"
#include "view/ui/tool_cursors.h"
#include "view/view_helpers.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "view/view_toggles.h"
#include "view/text_flag_tool.h"
#include "view/viewer_link.h"
#include "view/display_flags.h"
#include "volume/mesh_area_tool.h"

namespace {
// Command ids looked up by m_commands in OnCommand and OnUpdateCommand.
constexpr int kZoomIn = 32775;
constexpr int kZoomOut = 32779;
constexpr int kZoomRectMode = 32790;
constexpr int kPanMode = 32789;
constexpr int kShowAll = 32800;
constexpr int kPreviousScreen = 32776;
constexpr int kBirdsEye = 32805;
constexpr int kRotateRight = 32781;
constexpr int kRotateLeft = 32780;
constexpr int kTiltDown = 32777;
constexpr int kTiltUp = 32778;
constexpr int kResetBirdsEye = 32782;

// GDI-like drawing of the overlays: pens of one pixel, ellipses filled white.
class QtOverlayCanvas : public OverlayCanvas {
public:
    // The white brush makes Ellipse draw filled white until SetBrush replaces it.
    explicit QtOverlayCanvas(QPainter& painter) : m_painter(painter) {
        m_painter.setBrush(Qt::white);
    }
    void SetPen(uint32_t colorRef) override {
        m_color = Color(colorRef);
        // Every setter rebuilds the whole pen in ApplyPen, so colour, width and dash settings keep
        // each other.
        ApplyPen();
    }
    void SetPenStyle(int32_t width, bool dashed) override {
        m_width = width;
        m_dashed = dashed;
        ApplyPen();
    }
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        // Right and bottom are exclusive here. Ellipse(10,10,20,20) becomes QRect(10,10,9,9).
        m_painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    }
    // A current point is kept as in GDI: LineTo draws from it and moves it, so MoveTo followed by
    // repeated LineTo draws a polyline.
    void MoveTo(int32_t x, int32_t y) override { m_at = QPoint(x, y); }
    void LineTo(int32_t x, int32_t y) override {
        const QPoint to(x, y);
        m_painter.drawLine(m_at, to);
        m_at = to;
    }
    void SetBrush(uint32_t colorRef) override { m_painter.setBrush(Color(colorRef)); }
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colorRef) override {
        // Right and bottom are exclusive: FillRect(0,0,10,5) fills a 10×5 block.
        m_painter.fillRect(QRect(left, top, right - left, bottom - top), Color(colorRef));
    }
    void Text(int32_t x, int32_t y, const std::string& text) override {
        const QFontMetrics metrics(m_painter.font());
        // y is the top of the text; adding the ascent turns it into the baseline that drawText
        // expects.
        m_painter.drawText(QPoint(x, y + metrics.ascent()), QString::fromStdString(text));
    }
    void SetDashed(bool dashed) override {
        m_fineDashes = dashed;
        ApplyPen();
    }

private:
    static QColor Color(uint32_t colorRef) {
        // Red sits in the low byte, so 0x000000FF gives (255,0,0). This is the reverse of the
        // 0xRRGGBB packing used for area overlays below.
        return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
    }
    void ApplyPen() {
        QPen pen(m_color, m_width);
        // The fine pattern wins over m_dashed. It is measured in pen widths: 2 on, 1 off.
        if (m_fineDashes)
            pen.setDashPattern({2.0, 1.0});
        else if (m_dashed)
            pen.setStyle(Qt::DashLine);
        m_painter.setPen(pen);
    }

    QPainter& m_painter;
    QPoint m_at;
    QColor m_color = Qt::black;
    int32_t m_width = 1;
    bool m_dashed = false;
    bool m_fineDashes = false;
};

// What follows the mouse between paints: the rubber rectangle or line, inverting what is
// below, and the tools' lines.
void DrawRubberBands(QPainter& painter) {
    // save and restore keep the composition mode and pen from leaking into whatever is drawn
    // later.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QPoint a(g_rubberBandRect[0], g_rubberBandRect[1]);
    const QPoint b(g_rubberBandRect[2], g_rubberBandRect[3]);
    // XOR with white inverts the pixels underneath, so the band shows on any background.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    // Only the low five bits decide the zoom box; the rubber line needs the whole value to match.
    if ((g_dragState & 0x1F) == kDragZoomBox)
        painter.drawRect(QRect(a, b).normalized());
    else if (g_dragState == kDragRubberLine)
        painter.drawLine(a, b);
    // Inverted lines are drawn in this XOR pass, and all other lines in red below.
    for (const RubberLine& line : g_rubberLines)
        if (line.inverted) painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(Qt::red, 1));
    for (const RubberLine& line : g_rubberLines) {
        if (line.inverted) continue;
        painter.drawLine(line.x0, line.y0, line.x1, line.y1);
        if (line.label.empty()) continue;
        const QString text = QString::fromStdString(line.label);
        const QFontMetrics metrics(painter.font());
        // The label box sits 8 pixels right of and below the line's end point and is sized to the
        // text. The white fill keeps the label readable over the map.
        const QRect box(QPoint(line.x1 + 8, line.y1 + 8), metrics.size(0, text));
        painter.fillRect(box, Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter.restore();
}

// The area dialogs' gizmos, cones, handles, lassos and rubber rectangles.
void DrawAreaDialogOverlays(QPainter& painter) {
    const std::vector<AreaOverlay> overlays = AreaDialogsOverlays();
    if (overlays.empty()) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // This colour is packed as 0xRRGGBB, unlike QtOverlayCanvas::Color.
    auto color = [](uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
    for (const AreaOverlay& overlay : overlays) {
        for (const OverlayLine& line : overlay.lines) {
            painter.setPen(QPen(color(line.color), line.width));
            painter.drawLine(line.x0, line.y0, line.x1, line.y1);
        }
        for (const LassoPointXY& h : overlay.handles) {
            // Each handle is a 5×5 red square with a 3×3 white centre.
            painter.fillRect(QRect(h.x - 2, h.y - 2, 5, 5), Qt::red);
            painter.fillRect(QRect(h.x - 1, h.y - 1, 3, 3), Qt::white);
        }
        if (overlay.band) {
            // The band rectangle is XOR-inverted, then normal composition returns for the next
            // overlay's lines.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(QRect(QPoint(overlay.bandRect[0], overlay.bandRect[1]),
                                   QPoint(overlay.bandRect[2], overlay.bandRect[3]))
                                 .normalized());
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    painter.restore();
}

// Only left, right, Shift and Control are reported; the middle button has no flag.
int32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    int32_t flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMouseFlagLeft;
    if (buttons & Qt::RightButton) flags |= kMouseFlagRight;
    if (modifiers & Qt::ShiftModifier) flags |= kMouseFlagShift;
    if (modifiers & Qt::ControlModifier) flags |= kMouseFlagControl;
    return flags;
}

// Letters and digits become their ASCII codes, and the listed keys become vkey codes. 0 means "not
// mapped", and keyPressEvent passes such keys on to QWidget.
int32_t VirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    switch (k) {
        case Qt::Key_Left:
            return vkey::kLeft;
        case Qt::Key_Right:
            return vkey::kRight;
        case Qt::Key_Up:
            return vkey::kUp;
        case Qt::Key_Down:
            return vkey::kDown;
        case Qt::Key_Delete:
            return vkey::kDelete;
        case Qt::Key_Insert:
            return vkey::kInsert;
        case Qt::Key_Home:
            return vkey::kHome;
        case Qt::Key_End:
            return vkey::kEnd;
        case Qt::Key_Escape:
            return vkey::kEscape;
        case Qt::Key_Backspace:
            return vkey::kBack;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vkey::kReturn;
        default:
            return 0;
    }
}
}  // namespace

// Sets up the command handlers and the drawing layers, then installs the repaint and cursor-move
// hooks that the view code calls back into.
CPelmo_3DView::CPelmo_3DView(QWidget* parent) : QWidget(parent) {
    setObjectName("CPelmo_3DView");
    setAttribute(Qt::WA_OpaquePaintEvent);  // the blit covers the whole client area
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    g_showTin = -1;

    m_commands.SetHandler(kZoomIn, OnZoomIn);
    m_commands.SetHandler(kZoomOut, OnZoomOut);
    // The mode commands update the cursor at once, because the active tool changes.
    m_commands.SetHandler(kZoomRectMode, [this] {
        OnZoomRectMode();
        UpdateCursor();
    });
    m_commands.SetHandler(kPanMode, [this] {
        OnPanMode();
        UpdateCursor();
    });
    m_commands.SetHandler(kShowAll, OnShowAll);
    m_commands.SetHandler(kPreviousScreen, OnPreviousScreen);
    // A checked state reflects whether the mode is on.
    m_commands.SetUpdateRule(kZoomRectMode, [](CommandUpdate& u) {
        u.enabled = true;
        u.check = ZoomRectModeChecked() ? CheckState::kChecked : CheckState::kUnchecked;
    });
    m_commands.SetUpdateRule(kPanMode, [](CommandUpdate& u) {
        u.enabled = true;
        u.check = PanModeChecked() ? CheckState::kChecked : CheckState::kUnchecked;
    });
    m_commands.SetUpdateRule(kShowAll, [](CommandUpdate& u) { u.enabled = ShowAllEnabled(); });
    m_commands.SetUpdateRule(kPreviousScreen,
                             [](CommandUpdate& u) { u.enabled = PreviousScreenEnabled(); });
    // The mesh subsystem installs the registration's question and area dialogs.
    RegisterViewToggles(m_commands, MeshAreaRegisterDialogs{AskMeshRegister, RunMeshAreaDialog});
    RegisterLineNumberCommand(m_commands);
    RegisterRasterTraceCommand(m_commands);
    RegisterTunnelCommand(m_commands);

    // 全体図.
    m_commands.SetHandler(32814, [this] { OpenOverviewWindow(window()); });
    m_commands.SetUpdateRule(32814, [](CommandUpdate& u) { u.enabled = true; });
    InstallLegendWindows(this);

    // ビットマップで保存.
    CImageSaveFileDlg::Install(this);
    m_commands.SetHandler(32886, [] {
        // The wait cursor covers the whole save and is removed afterwards.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OnSaveViewImage();
        QApplication::restoreOverrideCursor();
    });
    // Saving the view is possible only when there are points.
    m_commands.SetUpdateRule(32886, [](CommandUpdate& u) { u.enabled = g_pointCount > 0; });

    // データクリアー.
    CDataClearDlg::Install(this, m_commands);

    // XY反転.
    m_commands.SetHandler(33033, [this] {
        // OnSwapXY receives the dialog as a callback, parented to the top-level window.
        OnSwapXY([this](XySwapChoice& choice) { return CXY_chg::Run(choice, window()); });
    });
    m_commands.SetUpdateRule(33033, [](CommandUpdate& u) { u.enabled = true; });

    // The bird's-eye camera.
    m_commands.SetHandler(kBirdsEye, OnToggleBirdsEye);
    m_commands.SetUpdateRule(kBirdsEye, [](CommandUpdate& u) {
        u.enabled = CanToggleBirdsEye();
        u.check = g_birdsEyeOn ? CheckState::kChecked : CheckState::kUnchecked;
    });
    // Five steering commands share one enable rule, CanSteerBirdsEye.
    const std::pair<int, void (*)()> steps[] = {{kRotateRight, OnRotateRight},
                                                {kRotateLeft, OnRotateLeft},
                                                {kTiltDown, OnTiltDown},
                                                {kTiltUp, OnTiltUp},
                                                {kResetBirdsEye, OnResetBirdsEye}};
    for (const auto& [id, handler] : steps) {
        m_commands.SetHandler(id, handler);
        m_commands.SetUpdateRule(id, [](CommandUpdate& u) { u.enabled = CanSteerBirdsEye(); });
    }
    InstallTrianglePass();
    InstallBackgroundImageLayer();
    InstallContourLayer();
    InstallDxfLayer();
    InstallMeshLayer();
    InstallSliceContourLayer();
    InstallCrossSectionLayer();
    InstallSimpleContourLayer();
    InstallSlopeLineLayer();
    InstallNorthArrowLayer();

    // A single-shot timer with zero interval fires on a later pass of the event loop, after
    // pending input, so each contour batch lets the view answer in between.
    m_contourTimer.setSingleShot(true);
    m_contourTimer.setInterval(0);
    connect(&m_contourTimer, &QTimer::timeout, this, [this] { DrawContoursOn(); });

    // repaint paints at once instead of waiting for the event loop, as update would.
    SetViewRepaintHandler([this] { repaint(); });
    SetViewCursorMover([this](int32_t column, int32_t row) {
        // Windowing systems that do not let programs move the pointer ignore this.
        QCursor::setPos(mapToGlobal(QPoint(column, row)));
    });
}

CPelmo_3DView::~CPelmo_3DView() {
    // The hooks set in the constructor capture this, so they are removed before the widget is
    // gone.
    UninstallLegendWindows();
    delete g_overviewWnd.data();
    SetViewRepaintHandler(nullptr);
    SetViewCursorMover(nullptr);
    FreeRasterBlocks();
}

bool CPelmo_3DView::OnCommand(int id) { return m_commands.OnCommand(id); }
bool CPelmo_3DView::HasCommandHandler(int id) const { return m_commands.HasCommandHandler(id); }
bool CPelmo_3DView::OnUpdateCommand(int id, CommandUpdate& update) {
    return m_commands.OnUpdateCommand(id, update);
}

void CPelmo_3DView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buffer is one pixel larger than the client area in each direction.
    AllocateBackBuffer(width() + 1, height() + 1);
    // A negative mask makes the next paint a full one.
    g_redrawMask = -1;
}

void CPelmo_3DView::paintEvent(QPaintEvent*) {
    // The overview's frame follows the view; its thumbnail projects the data for itself,
    // which the full paint below replaces.
    if (g_redrawMask < 0) RefreshOverviewBeforeFullPaint(width(), height());
    // g_viewPainting is -1 while a paint runs and 0 after it.
    g_viewPainting = -1;
    // Taken before the mask is reset at the end, so the viewer update below still knows this was a
    // full paint.
    const bool fullPaint = g_redrawMask < 0;
    QPainter painter(this);
    int32_t shown = 0;
    // shown stays 0 when the lock fails or PaintView draws nothing, and the area is then filled
    // white.
    if (LockBackBuffer()) {
        const ViewClient client{width(), height()};
        // A dense contour run's lines are drawn between events, so that the view answers
        // the wheel and the keys meanwhile.
        SetContourDrawingScheduler([this] {
            if (!m_contourTimer.isActive()) m_contourTimer.start();
        });
        shown = PaintView(&client);
        SetContourDrawingScheduler(nullptr);
        if (shown) DrawFlowPaths();
        if (shown) AreaDialogsDrawPreview();
        if (shown && g_painterLayers.volumeRegions) g_painterLayers.volumeRegions();
        if (shown) {
            // The bottom-up rows put the viewport centre row at the window row the mouse
            // formulas give it, also for an odd height.
            painter.save();
            // For example, with g_viewportCenterY 300 and g_bufferMaxY 601 the blit moves up one
            // row; with g_bufferMaxY 600 it stays where it is.
            painter.translate(0, 2 * g_viewportCenterY - g_bufferMaxY);
            QtBlitTarget target(painter);
            BlitBackBuffer(target);
            painter.restore();
        }
    }
    UnlockBackBuffer();
    if (!shown) painter.fillRect(rect(), Qt::white);

    // The overlays are painted on the widget after the blit, in this order, so later ones cover
    // earlier ones.
    QtOverlayCanvas canvas(painter);
    DrawColorBandGizmo(canvas);
    DrawPickOverlay(canvas);
    if (ImagePlacementDialogOpen()) DrawImageCornerMarks(canvas);
    if (g_tunnelDlg) DrawTunnelOverlay(canvas);
    if (LineTools().drawTowerOverlay) LineTools().drawTowerOverlay(canvas);
    if (g_rasterTraceDlg) DrawRasterTraceMarks(canvas);
    if (g_vecCreateDlg) {
        g_vecCreateDlg->DrawCursorMark(&canvas);
        g_vecCreateDlg->DrawRubberBand(&canvas);
    }
    if (g_textFlagDlg) g_textFlagDlg->DrawOverlay(canvas);
    DrawAreaDialogOverlays(painter);
    DrawRubberBands(painter);
    int circleX = 0, circleY = 0, circleR = 0;
    // A red outline circle is drawn when an automatic outline search circle is active.
    if (AutoOutlineSearchCircle(circleX, circleY, circleR)) {
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPoint(circleX, circleY), circleR, circleR);
    }
    // The external viewer follows the view.
    if (g_viewer3dAutoUpdate && (fullPaint || g_pickedPoint != 0)) SendViewToViewer3d();
    // Reset after every paint; another full paint needs g_redrawMask set negative again.
    g_redrawMask = 0;
    g_viewPainting = 0;
    RefreshHeightScaleBar();
}

void CPelmo_3DView::mousePressEvent(QMouseEvent* event) {
    // Position in widget coordinates, rounded to whole pixels.
    const QPoint p = event->position().toPoint();
    // During a press, buttons() already includes the button just pressed; on release it no longer
    // includes the released one.
    const int32_t flags = MouseFlags(event->buttons(), event->modifiers());
    // Only left and middle presses are forwarded; the right button acts on release.
    if (event->button() == Qt::LeftButton)
        OnViewLButtonDown(flags, p.x(), p.y(), IsKeyDown(key::kAlt));
    else if (event->button() == Qt::MiddleButton)
        OnViewMButtonDown(IsKeyDown(key::kAlt));
    // Every mouse handler refreshes the cursor afterwards, because the event may have changed the
    // tool state.
    UpdateCursor();
}

void CPelmo_3DView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    OnViewMouseMove(MouseFlags(event->buttons(), event->modifiers()), p.x(), p.y());
    UpdateCursor();
}

void CPelmo_3DView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int32_t flags = MouseFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnViewLButtonUp(flags, p.x(), p.y(), IsKeyDown(key::kAlt));
    else if (event->button() == Qt::RightButton)
        OnViewRButtonUp();
    UpdateCursor();
}

void CPelmo_3DView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnViewLButtonDblClk(MouseFlags(event->buttons(), event->modifiers()), p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        OnViewRButtonDoubleClick();
    UpdateCursor();
}

int WheelDelta(const QWheelEvent& event) {
    const QPoint angle = event.angleDelta();
    // Under X11, Qt turns the wheel sideways while Alt is held.
    if (angle.y() == 0 && (event.modifiers() & Qt::AltModifier)) return angle.x();
    return angle.y();
}

void CPelmo_3DView::wheelEvent(QWheelEvent* event) {
    const int delta = WheelDelta(*event);
    // A zero delta, such as a sideways scroll without Alt, is ignored and left unaccepted.
    if (delta == 0) return;
    const QPoint p = event->position().toPoint();
    ZoomWheel(delta, p.x(), p.y(), (event->modifiers() & Qt::AltModifier) != 0);
    event->accept();
}

void CPelmo_3DView::DrawContoursOn() {
    // The paint after the run or dialog draws on.
    if (IsProgressWindowOpen()) return;
    // Taken before the batch, so the end of a run is noticed once: the status restore and the full
    // repaint happen only on that transition.
    const bool wasDrawing = IsDrawingContours();
    const ContourDrawingState state = ContinueDrawingContours(40);
    if (!state.drawing) {
        if (wasDrawing) {
            EndContourStatus();
            FullRepaintView();
        }
        return;
    }
    // The status text is saved only when a run starts, so the restore returns to the text shown
    // before the run.
    if (!m_contourStatus) {
        m_statusBefore = StatusText();
        m_contourStatus = true;
        m_contourShown.start();
    }
    // For example, done 150 of total 600 gives 25%. A total of 0 gives 0 instead of a division by
    // zero.
    const int percent = state.total > 0 ? static_cast<int>(100 * state.done / state.total) : 0;
    SetStatusText(FormatString("等高線描画中 %d%%（Escキーで中止）", percent));
    // What is drawn so far shows twice a second.
    if (m_contourShown.elapsed() >= 500) {
        // Restarting the clock spaces the interim full repaints at least 500 ms apart.
        m_contourShown.start();
        g_redrawMask = -1;
        update();
    }
    // Rearmed for the next batch while drawing goes on.
    m_contourTimer.start();
}

void CPelmo_3DView::EndContourStatus() {
    if (!m_contourStatus) return;
    m_contourStatus = false;
    // rfind at position 0 tests for the prefix. A status set by something else in the meantime is
    // kept.
    if (StatusText().rfind("等高線描画中", 0) == 0) SetStatusText(m_statusBefore);
}

bool CPelmo_3DView::StopContourDrawing() {
    // false means there was nothing to stop; the timer, status and repaint are touched only on
    // success.
    if (!StopDrawingContours()) return false;
    m_contourTimer.stop();
    EndContourStatus();
    FullRepaintView();
    return true;
}

void CPelmo_3DView::keyPressEvent(QKeyEvent* event) {
    const int32_t key = VirtualKey(event);
    // Escape stops contour drawing first, then still goes through the normal key path as
    // vkey::kEscape.
    if (event->key() == Qt::Key_Escape) StopContourDrawing();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The trace keys get the first chance; a key they consume goes no further.
    if (key != 0 && OnViewTraceKey(key, mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                   mods & Qt::AltModifier)) {
        UpdateCursor();
        return;
    }
    if (key == 0) {
        // Unmapped keys reach QWidget, so its default handling still applies.
        QWidget::keyPressEvent(event);
        return;
    }
    OnViewKeyDown(key);
    UpdateCursor();
}

void CPelmo_3DView::UpdateCursor() {
    // The cursor depends on whether the left button is held. The arrow id clears the widget's
    // cursor, so the default applies.
    const int32_t id = ViewCursorResource(IsKeyDown(key::kMouseLeft));
    if (id == kCursorArrow)
        unsetCursor();
    else
        setCursor(LoadToolCursor(id));
}
