/*
 * Three dialogs for quantity calculation over the slice level table. The 数量計算 dialog picks start,
 * end and ＬＷＬ levels and five decimal counts, and each combo choice is written into the shared
 * g_slice globals as it is made. The valid/invalid dialog edits a copy of the caller's values, so
 * nothing changes unless it is accepted. The modeless 数量計算一覧 window is kept as the single
 * registered quantity-list tool window, and it fills its grid from the quantity headings and cells
 * for the chosen layout. Object names carry the template control ids.
 */
#include "contour/ui/quantity_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "contour/elevation_table.h"
#include "contour/slice_store.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/ui/flex_grid.h"

namespace {
constexpr int kDecimalChoices = 7;  // 0 to 6 decimals

// Buttons take their id as object name, and auto-default is off, so a button does not become the
// dialog's default just by taking focus.
QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(QString::number(id));
    return r;
}
}  // namespace

// ---- 205 ----

CQuantityCalcDlg::CQuantityCalcDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("quantityCalcDialog");
    setWindowTitle(QString::fromUtf8("数量計算"));
    OpenQuantityCalcRows();
    auto* layout = new QVBoxLayout(this);
    auto* rows = new QGridLayout;
    // Each entry ties one combo to a global row and its elevation, so a single lambda serves all
    // three.
    struct Level { int id; const char* text; int32_t* row; double* level; };
    const Level levels[] = {{1301, "開始標高", &g_sliceStartRow, &g_sliceStartLevel},
                            {1302, "終了標高", &g_sliceEndRow, &g_sliceEndLevel},
                            {1303, "ＬＷＬ", &g_sliceReferenceRow, &g_sliceReferenceLevel}};
    int line = 0;
    for (const Level& l : levels) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::number(l.id));
        // Levels are numbered from 1, so combo item i-1 shows level i; with 4 levels the items are
        // levels 1..4 and a stored row of 3 selects item 2.
        for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
            combo->addItem(
                QString::fromStdString(FormatString("%8.3f", UnsignedWhenZero(g_sliceLevels[i].elevation, 3))));
        // A stored row of 0 gives index -1, which leaves the combo with no selection.
        combo->setCurrentIndex(*l.row - 1);
        connect(combo, &QComboBox::activated, this, [row = l.row, level = l.level](int i) {
            // This guards against -1 and against an index past the table; otherwise the row and
            // its elevation are stored together, so they always match.
            if (i < 0 || i >= g_sliceLevelCount) return;
            *row = i + 1;
            *level = g_sliceLevels[i + 1].elevation;
        });
        rows->addWidget(new QLabel(QString::fromUtf8(l.text), this), line, 0);
        rows->addWidget(combo, line++, 1);
    }
    layout->addLayout(rows);

    auto* decimals = new QGroupBox(QString::fromUtf8("小数桁"), this);
    auto* grid = new QGridLayout(decimals);
    struct Decimals { int id; const char* text; int32_t* value; };
    const Decimals items[] = {{1285, "水深\n（標高差）", &g_sliceDepthDecimals},
                              {1286, "標高値", &g_sliceElevationDecimals},
                              {1287, "平面積", &g_sliceAreaDecimals},
                              {1288, "平均平面積", &g_sliceAverageDecimals},
                              {1289, "貯水量、容量", &g_sliceVolumeDecimals}};
    int column = 0;
    for (const Decimals& d : items) {
        auto* combo = new QComboBox(decimals);
        combo->setObjectName(QString::number(d.id));
        for (int i = 0; i < kDecimalChoices; ++i) combo->addItem(QString::number(i));
        // The item index is the decimal count itself; a stored value outside 0..6 shows no
        // selection until one is picked.
        combo->setCurrentIndex(*d.value >= 0 && *d.value < kDecimalChoices ? *d.value : -1);
        connect(combo, &QComboBox::activated, this, [value = d.value](int i) {
            if (i >= 0) *value = i;
        });
        grid->addWidget(new QLabel(QString::fromUtf8(d.text), decimals), 0, column);
        grid->addWidget(combo, 1, column++);
    }
    layout->addWidget(decimals);
    auto* start = Button(this, 1, "開始");
    auto* stop = Button(this, 2, "中止");
    // Run only reports which button was used: the choices are already in the globals, so 中止 does
    // not undo combos already changed.
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
}

bool CQuantityCalcDlg::Run(QWidget* parent) {
    CQuantityCalcDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

// ---- 207 ----

CQuantityValidDlg::CQuantityValidDlg(QWidget* parent, QuantityValidValues& values)
    : QDialog(parent) {
    setObjectName("quantityValidDialog");
    setWindowTitle(QString::fromUtf8("数量計算有効無効設定"));
    auto* valid = Radio(this, 1294, "有効");
    auto* invalid = Radio(this, 1293, "無効");
    (values.valid != 0 ? valid : invalid)->setChecked(true);
    // These lambdas write through the reference that Run passes in, which is its local copy.
    connect(valid, &QRadioButton::clicked, this, [&values] { values.valid = 1; });
    connect(invalid, &QRadioButton::clicked, this, [&values] { values.valid = 0; });
    auto* set = Button(this, 1, "設定");
    auto* stop = Button(this, 2, "中止");
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(valid);
    layout->addWidget(invalid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
}

bool CQuantityValidDlg::Run(QWidget* parent, QuantityValidValues& values) {
    // The dialog edits a copy, so 中止 or closing the window leaves the caller's values as they
    // were; only an accept copies them back.
    QuantityValidValues edited = values;
    CQuantityValidDlg dlg(parent, edited);
    if (dlg.exec() != QDialog::Accepted) return false;
    values = edited;
    return true;
}

// ---- 209 ----

CQuantityListDlg::CQuantityListDlg(QWidget* parent)
    : QDialog(parent), m_layout(DefaultQuantityLayout()) {
    setObjectName("quantityListDialog");
    setWindowTitle(QString::fromUtf8("数量計算一覧"));
    // The window is modeless and deletes itself on close; the tool-window registration is what
    // lets Toggle and Show find the open instance.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_grid = new CMSFlexGrid(this);
    m_grid->setObjectName("1274");
    m_grid->SetFixedCols(0);
    auto* copy = Button(this, 1135, "表コピー");
    auto* text = Button(this, 1136, "テキスト出力");
    auto* storage = Radio(this, 1292, "貯水量形式");
    auto* earthwork = Radio(this, 1293, "土量形式");
    (m_layout == QuantityLayout::kStorage ? storage : earthwork)->setChecked(true);
    // Both outputs use whichever layout the radio buttons currently hold.
    connect(copy, &QPushButton::clicked, this, [this] { OnCopyQuantityTable(m_layout); });
    connect(text, &QPushButton::clicked, this, [this] { OnWriteQuantityText(m_layout); });
    connect(storage, &QRadioButton::clicked, this, [this] {
        m_layout = QuantityLayout::kStorage;
        Fill();
    });
    connect(earthwork, &QRadioButton::clicked, this, [this] {
        m_layout = QuantityLayout::kEarthwork;
        Fill();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(text);
    buttons->addStretch(1);
    buttons->addWidget(storage);
    buttons->addWidget(earthwork);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(720, 420);
    SetToolWindow(ToolWindow::kQuantityList, this);
    Fill();
}

// Clearing here as well as in CloseToolWindow means the registration goes however the window is
// closed.
CQuantityListDlg::~CQuantityListDlg() { ClearToolWindow(ToolWindow::kQuantityList, this); }

void CQuantityListDlg::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kQuantityList, this);
    close();
}

// When the window is already open, the menu command closes it instead of opening a second one.
void CQuantityListDlg::Toggle(QWidget* frame) {
    if (auto* open = dynamic_cast<CQuantityListDlg*>(GetToolWindow(ToolWindow::kQuantityList))) {
        open->CloseToolWindow();
        return;
    }
    (new CQuantityListDlg(frame))->show();
}

// Unlike Toggle, an open window is kept: it is refilled and brought to the front.
void CQuantityListDlg::Show(QWidget* frame) {
    if (auto* open = dynamic_cast<CQuantityListDlg*>(GetToolWindow(ToolWindow::kQuantityList))) {
        open->Fill();
        open->raise();
        return;
    }
    (new CQuantityListDlg(frame))->show();
}

void CQuantityListDlg::Fill() {
    const std::vector<std::string> headings = QuantityListHeadings(m_layout);
    // Rows are clamped to the table; start 2 and end 5 give 4 data rows under the heading row, and
    // an end below the start gives the heading row alone.
    const int32_t first = std::max(g_sliceStartRow, 1);
    const int32_t last = std::min(g_sliceEndRow, g_sliceLevelCount);
    const int rows = std::max(last - first + 1, 0);
    // Repainting is held off while every cell is set and turned back on once the grid is full.
    m_grid->setUpdatesEnabled(false);
    m_grid->SetCols(static_cast<int>(headings.size()));
    m_grid->SetRows(rows + 1);
    for (size_t c = 0; c < headings.size(); ++c) {
        m_grid->SetTextMatrix(0, static_cast<int>(c), QString::fromStdString(headings[c]));
        m_grid->SetColAlignment(static_cast<int>(c), 7);
    }
    for (int r = 0; r < rows; ++r) {
        const std::vector<std::string> cells = QuantityListCells(m_layout, first + r);
        for (size_t c = 0; c < cells.size(); ++c)
            m_grid->SetTextMatrix(r + 1, static_cast<int>(c), QString::fromStdString(cells[c]));
    }
    m_grid->setUpdatesEnabled(true);
    // Passing null re-splits the column widths for the new column count; resizeEvent skips the
    // base handler when there is no real event.
    resizeEvent(nullptr);
}

void CQuantityListDlg::resizeEvent(QResizeEvent* event) {
    if (event) QDialog::resizeEvent(event);
    const int columns = std::max(m_grid->GetCols(), 1);
    // The viewport width, taken as at least 100 px, is shared evenly; 700 px over 5 columns gives
    // 140 each, and any remainder of the division is left unused.
    const int each = std::max(m_grid->viewport()->width(), 100) / columns;
    for (int c = 0; c < m_grid->GetCols(); ++c) m_grid->SetColWidth(c, each);
}
