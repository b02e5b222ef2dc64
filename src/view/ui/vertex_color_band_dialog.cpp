/*
 * Edits the vertex colour band, whose four limits and four gradient colours live in
 * g_colorBandParams, in one non-modal dialog tracked by g_instance and registered as a tool
 * window. Leaving a limit edit checks the text with TypedNumberLeft, stores it with
 * EditBandLimitText, and Sync writes all four limits back from the record. Apply first checks the
 * limits that are not empty and then applies the band, while clear-all returns the new MAX and MIN
 * texts for the labels. Every way of closing goes through Finish, which unregisters, hides and
 * schedules deletion once.
 */
#include "view/ui/vertex_color_band_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "shell/ui/dialog_keys.h"
#include "view/color_band_command.h"
#include "view/color_band_params.h"
#include "view/ui/color_band_dialog.h"

namespace {
CVertexColorBandDlg* g_instance = nullptr;
QString U(const char* s) { return QString::fromUtf8(s); }
QString U(const std::string& s) { return QString::fromUtf8(s.c_str()); }
}  // namespace

CVertexColorBandDlg::CVertexColorBandDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CVertexColorBandDlg");
    setWindowTitle(U("頂点段彩設定"));
    setModal(false);
    g_instance = this;
    SetToolWindow(ToolWindow::kVertexColorBand, this);
    // The MAX and MIN texts come from the band state as the dialog opens and are only refreshed by
    // clear-all.
    const VertexBandTexts range = OpenVertexColorBandState();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_max = new QLabel(U(range.max), this);
    m_max->setObjectName("1155");
    m_min = new QLabel(U(range.min), this);
    m_min->setObjectName("1156");
    grid->addWidget(new QLabel("MAX", this), 0, 0);
    grid->addWidget(m_max, 0, 1);
    grid->addWidget(new QLabel("MIN", this), 1, 0);
    grid->addWidget(m_min, 1, 1);
    const char* ids[4] = {"1053", "1049", "1054", "1055"};
    const char* texts[4] = {"中心標高", "最大標高", "最低標高", "ステップ"};
    for (int k = 0; k < 4; ++k) {
        m_limits[k] = new QLineEdit(this);
        m_limits[k]->setObjectName(ids[k]);
        m_limits[k]->setMaxLength(64);
        grid->addWidget(new QLabel(U(texts[k]), this), 2 + k, 0);
        grid->addWidget(m_limits[k], 2 + k, 1);
        // texts is captured by copy, so the lambda keeps its own array of label pointers after the
        // constructor's locals are gone.
        connect(m_limits[k], &QLineEdit::editingFinished, this, [this, k, texts] {
            // A limit that TypedNumberLeft refuses is not stored.
            if (!TypedNumberLeft(m_limits[k], texts[k], [this] { Sync(); })) return;
            // Refused or not, the edit shows the value the record holds.
            EditBandLimitText(g_colorBandParams, static_cast<BandLimitEdit>(k), m_limits[k]->text().toStdString());
            Sync();
        });
    }
    // c204 at the top down to c201.
    const char* names[4] = {"最低", "中心下", "中心上", "最高"};
    for (int k = 3; k >= 0; --k) {
        // Swatch k edits gradientColours[k] in place. Row 3 - k puts k = 3 at row 0 and k = 0 at
        // row 3.
        m_swatches[k] = new CColorSwatch(&g_colorBandParams.gradientColours[k], QString("c%1").arg(201 + k), this);
        grid->addWidget(new QLabel(U(names[k]), this), 3 - k, 2);
        grid->addWidget(m_swatches[k], 3 - k, 3);
    }
    layout->addLayout(grid);
    m_updateNames = new QCheckBox(U("色情報を更新する"), this);
    m_updateNames->setObjectName("updateNames");
    m_keepExisting = new QCheckBox(U("既存色情報を残す"), this);
    m_keepExisting->setObjectName("keepExisting");
    layout->addWidget(m_updateNames);
    layout->addWidget(m_keepExisting);

    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(U("適用"), this);
    apply->setObjectName("apply");
    auto* clear = new QPushButton(U("全クリア"), this);
    clear->setObjectName("clearAll");
    clear->setAutoDefault(false);
    buttons->addWidget(apply);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] {
        // (A limit left empty, as without data, holds nothing to take.)
        std::vector<QLineEdit*> typed;
        for (QLineEdit* e : m_limits)
            if (!e->text().trimmed().isEmpty()) typed.push_back(e);
        // Apply goes ahead only when every typed limit holds a number. Re-emitting editingFinished
        // runs the same store-and-sync handler as leaving that edit.
        if (!FieldsHoldNumbers(typed, [](QLineEdit* e) { emit e->editingFinished(); })) return;
        ApplyVertexColorBand(m_updateNames->isChecked(), m_keepExisting->isChecked());
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        // Clear-all reports the MAX and MIN to show afterwards.
        const VertexBandTexts shown = ClearVertexColorBand(m_updateNames->isChecked());
        m_max->setText(U(shown.max));
        m_min->setText(U(shown.min));
    });
    Sync();
}

CVertexColorBandDlg::~CVertexColorBandDlg() {
    // Another dialog may already be the instance, so only a pointer to this one is cleared.
    if (g_instance == this) g_instance = nullptr;
    ClearToolWindow(ToolWindow::kVertexColorBand, this);
}

CVertexColorBandDlg* CVertexColorBandDlg::Instance() { return g_instance; }

void CVertexColorBandDlg::Sync() {
    const ColorBandTexts t = FormatColorBandTexts(g_colorBandParams);
    const std::string* texts[4] = {&t.centre, &t.highest, &t.lowest, &t.step};
    for (int k = 0; k < 4; ++k) {
        // The blocker stops the edit's signals while its text is set, so no connected handler runs
        // during a sync.
        const QSignalBlocker block(m_limits[k]);
        m_limits[k]->setText(U(*texts[k]));
    }
}

// Escape ends the tool through Finish rather than only hiding the dialog.
void CVertexColorBandDlg::reject() { Finish(); }

void CVertexColorBandDlg::closeEvent(QCloseEvent* event) {
    // The close is ignored so that Finish alone hides the dialog and deletes it.
    event->ignore();
    Finish();
}

void CVertexColorBandDlg::CloseToolWindow() { Finish(); }

void CVertexColorBandDlg::Finish() {
    // reject, closeEvent and CloseToolWindow can all arrive here, and m_closing lets only the
    // first of them act. deleteLater postpones deletion until control returns to the event loop,
    // out of any handler still running on this dialog.
    if (m_closing) return;
    m_closing = true;
    if (g_instance == this) g_instance = nullptr;
    ClearToolWindow(ToolWindow::kVertexColorBand, this);
    hide();
    deleteLater();
}
