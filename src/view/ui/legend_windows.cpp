/*
 * Paints two floating colour legends: a 20-band elevation legend, and a 10-band slope legend that
 * can also unfold a form for DXF output. Two global QPointers keep at most one window of each
 * kind. OpenLegendWindowsFor creates the one that the colour band mode asks for, and each
 * destructor clears its own pointer. InstallLegendWindows gives the shell two handlers, one that
 * destroys the windows and one that opens them for the view. UninstallLegendWindows removes the
 * handlers and deletes any open window.
 */
#include "view/ui/legend_windows.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "model/document_services.h"
#include "platform/message_box.h"
#include "shell/ui/dialog_keys.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"

QPointer<CBandLegendDlg> g_bandLegendDlg;
QPointer<CSlopeLegendDlg> g_slopeLegendDlg;

namespace {
QString Utf8(const char* text) { return QString::fromUtf8(text); }
// The colour is packed as 0xRRGGBB, red in bits 16–23; for example 0xFF8000 gives (255,128,0).
QColor Rgb(int32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

constexpr int kSwatchWidth = 24;
constexpr int kSwatchHeight = 14;
constexpr int kMargin = 6;
constexpr int kLabelWidth = 76;

// Swatches stacked from the bottom (band 1) up; label j on the upper edge of band j.
void PaintLegend(QWidget* w, int bands, int32_t (*colour)(int32_t), const std::vector<QString>& labels) {
    QPainter p(w);
    // Only the swatch area, from the top down to the last band plus the margins, is cleared; the
    // rest of the widget is left as it is.
    p.fillRect(QRect(0, 0, w->width(), bands * kSwatchHeight + 2 * kMargin), w->palette().window());
    // With 20 bands the bottom is 6 + 20·14 = 286. Band 1 then fills y 272–286 and band 20 fills y
    // 6–20.
    const int bottom = kMargin + bands * kSwatchHeight;
    for (int i = 1; i <= bands; ++i) {
        const QRect r(kMargin, bottom - i * kSwatchHeight, kSwatchWidth, kSwatchHeight);
        p.fillRect(r, Rgb(colour(i)));
        p.setPen(Qt::black);
        // Shrunk by one pixel so that the one-pixel outline stays inside the swatch it frames.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    for (size_t j = 1; j <= labels.size(); ++j) {
        const int y = bottom - static_cast<int>(j) * kSwatchHeight;
        // A 16-pixel box starting 8 pixels above y centres label j on the top edge of band j. The
        // label column starts 4 pixels right of the swatches.
        p.drawText(QRect(kMargin + kSwatchWidth + 4, y - 8, kLabelWidth, 16), Qt::AlignVCenter | Qt::AlignLeft,
                   labels[j - 1]);
    }
}
}  // namespace

// ---- 縞段彩色、標高 ----

CBandLegendDlg::CBandLegendDlg(QWidget* view) : QWidget(view ? view->window() : nullptr, Qt::Tool), m_view(view) {
    // Parented to the view's top-level window as a Qt::Tool, so it floats over the frame. With
    // WA_DeleteOnClose, closing it deletes it, and the destructor then clears g_bandLegendDlg.
    setObjectName("CBandLegendDlg");
    setWindowTitle(Utf8("縞段彩色、標高"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Fixed at 3·6 + 24 + 76 = 118 wide and 20·14 + 12 + 8 = 300 high.
    setFixedSize(kMargin * 3 + kSwatchWidth + kLabelWidth, 20 * kSwatchHeight + 2 * kMargin + 8);
}

CBandLegendDlg::~CBandLegendDlg() {
    // Cleared only when the global still names this window, so a newer window held there is not
    // lost.
    if (g_bandLegendDlg == this) g_bandLegendDlg = nullptr;
}

void CBandLegendDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keeps its column; its bottom edge on the bottom of the view.
    if (m_view) {
        // The view's bottom edge in screen coordinates. The frame height includes the title bar,
        // so the whole window ends on that edge.
        const int bottom = m_view->mapToGlobal(QPoint(0, m_view->height())).y();
        move(frameGeometry().left(), bottom - frameGeometry().height());
    }
}

void CBandLegendDlg::paintEvent(QPaintEvent*) {
    // When the mode is no longer 0, nothing is painted.
    if (g_colorBandParams.mode != 0) return;
    std::vector<QString> shown;
    for (const std::string& l : BandLegendLabels()) shown.push_back(QString::fromStdString(l));
    PaintLegend(this, 20, BandLegendColour, shown);
}

// ---- 傾斜色,角度 ----

CSlopeLegendDlg::CSlopeLegendDlg(QWidget* owner) : QWidget(owner ? owner->window() : nullptr, Qt::Tool) {
    setObjectName("CSlopeLegendDlg");
    setWindowTitle(Utf8("傾斜色,角度"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* layout = new QVBoxLayout(this);
    // The large top margin keeps the layout below the 10 painted swatches: 10·14 + 12 + 8 = 160
    // pixels.
    layout->setContentsMargins(kMargin, 10 * kSwatchHeight + 2 * kMargin + 8, kMargin, 10);
    // The DXF output is offered: without its button the triangles could not be written.
    m_dxfToggle = new QPushButton(Utf8("ＤＸＦ出力"), this);
    m_dxfToggle->setObjectName("dxfOutput");
    m_dxfToggle->setCheckable(true);
    layout->addWidget(m_dxfToggle);

    m_dxfPart = new QWidget(this);
    auto* grid = new QGridLayout(m_dxfPart);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each edit sends its events through this window's eventFilter, so that losing focus runs
    // Leave on it.
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, m_dxfPart);
        e->setObjectName(name);
        e->setMaxLength(16);
        e->installEventFilter(this);
        return e;
    };
    // Filled from the defaults of m_fields, formatted the same way Leave writes them back.
    m_min = edit("minAngle", QString::fromStdString(SlopeDxfAngleText(m_fields.minAngle)));
    m_max = edit("maxAngle", QString::fromStdString(SlopeDxfAngleText(m_fields.maxAngle)));
    m_layer = edit("layer", QString::number(m_fields.layer));
    m_colour = edit("colour", QString::number(m_fields.colour));
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"最小角", m_min}, {"最大角", m_max}, {"レイヤ", m_layer}, {"色番号", m_colour}};
    int row = 0;
    for (const auto& [label, e] : rows) {
        grid->addWidget(new QLabel(Utf8(label), m_dxfPart), row, 0);
        grid->addWidget(e, row++, 1);
    }
    auto* start = new QPushButton(Utf8("出力開始"), m_dxfPart);
    start->setObjectName("startOutput");
    grid->addWidget(start, row, 0, 1, 2);
    layout->addWidget(m_dxfPart);

    connect(m_dxfToggle, &QPushButton::toggled, this, [this](bool on) { ShowDxfPart(on); });
    connect(start, &QPushButton::clicked, this, [this] {
        // A field that holds no number is told and nothing is written: the output would
        // take the value kept from before for the one typed.
        if (!FieldsHoldNumbers({m_min, m_max, m_layer, m_colour}, [this](QLineEdit* e) { Leave(e); })) return;
        // Leave reports a rejected value as a message. A change in the message count after the
        // four Leaves means some field was refused, so no output is made.
        const size_t told = ShownMessageCount();
        for (QLineEdit* e : {m_min, m_max, m_layer, m_colour}) Leave(e);
        if (ShownMessageCount() != told) return;
        RunSlopeFacesDxfOutput(m_fields);
    });
    // Starts folded; this call also sets the first fixed size.
    ShowDxfPart(false);
}

CSlopeLegendDlg::~CSlopeLegendDlg() {
    if (g_slopeLegendDlg == this) g_slopeLegendDlg = nullptr;
}

void CSlopeLegendDlg::ShowDxfPart(bool shown) {
    m_dxfPart->setVisible(shown);
    // activate makes sizeHint reflect the changed visibility before it is used as the fixed
    // height.
    layout()->activate();
    setFixedSize(kMargin * 3 + kSwatchWidth + kLabelWidth + 40, layout()->sizeHint().height());
}

void CSlopeLegendDlg::Leave(QLineEdit* edit) {
    if (edit == m_min || edit == m_max) {
        // A reference to the matching field lets one path read either angle into its own member.
        double& v = edit == m_min ? m_fields.minAngle : m_fields.maxAngle;
        ReadSlopeDxfAngle(edit->text().toStdString(), edit == m_min ? "最小角" : "最大角", &v);
        // The text is rewritten from the stored value, so refused input shows the value that was
        // kept.
        edit->setText(QString::fromStdString(SlopeDxfAngleText(v)));
    } else {
        int32_t& v = edit == m_layer ? m_fields.layer : m_fields.colour;
        ReadSlopeDxfNumber(edit->text().toStdString(), edit == m_layer ? "レイヤ" : "色番号", &v);
        edit->setText(QString::number(v));
    }
}

bool CSlopeLegendDlg::eventFilter(QObject* watched, QEvent* event) {
    // Every edit of the form gets here on FocusOut. The base filter's result is returned, so the
    // event is not consumed.
    if (event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) Leave(edit);
    return QWidget::eventFilter(watched, event);
}

void CSlopeLegendDlg::paintEvent(QPaintEvent*) {
    const auto labels = SlopeLegendLabels();
    std::vector<QString> shown;
    // The labels are trimmed before drawing.
    for (const std::string& l : labels) shown.push_back(QString::fromStdString(l).trimmed());
    PaintLegend(this, 10, SlopeLegendColour, shown);
}

void OpenLegendWindowsFor(QWidget* view) {
    // Mode 0 opens the band legend, and mode 3 with twoColourSlope 0 opens the slope legend.
    // Otherwise nothing opens. An open window of the chosen kind is not duplicated.
    if (g_colorBandParams.mode == 0 && !g_bandLegendDlg) {
        g_bandLegendDlg = new CBandLegendDlg(view);
        g_bandLegendDlg->show();
    } else if (g_colorBandParams.mode == 3 && g_colorBandParams.twoColourSlope == 0 && !g_slopeLegendDlg) {
        g_slopeLegendDlg = new CSlopeLegendDlg(view);
        g_slopeLegendDlg->show();
    }
}

void DestroyLegendWindowsNow() {
    // Deleting a null pointer does nothing, so this can run when either window, or both, is
    // already gone.
    delete g_bandLegendDlg.data();
    delete g_slopeLegendDlg.data();
}

void InstallLegendWindows(QWidget* view) {
    QPointer<QWidget> owner(view);
    // The open handler reads the view through a QPointer, so a destroyed view gives windows
    // without a parent.
    SetLegendWindowHandlers({DestroyLegendWindowsNow, [owner] { OpenLegendWindowsFor(owner.data()); }});
}

void UninstallLegendWindows() {
    // The handlers go first, so nothing can reopen a window while the existing ones are deleted.
    SetLegendWindowHandlers({});
    DestroyLegendWindowsNow();
}
