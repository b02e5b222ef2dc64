/*
 * Builds three Qt windows for the elevation-area work: a tool window holding the elevation table
 * grid and its buttons, a modal batch-input dialog that fills elevations from a range and
 * intervals, and a modal method dialog asked for during the area calculation. The table window
 * writes the range mode and area decimals straight into the global slice settings through its
 * controls. It passes grid edits, sorting, pasting, insertion and deletion to slice-store
 * functions and reformats the affected grid rows afterwards. The area calculation installs the
 * method dialog as the calculation's question and marks the window busy, so that closing it only
 * requests a stop. It removes the question again when the run returns.
 */
#include "contour/ui/elevation_area_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "contour/contour_calc.h"
#include "contour/contour_dialog.h"
#include "contour/slice_store.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/ui/enter_as_tab.h"
#include "shell/ui/flex_grid.h"

namespace {
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Buttons carry their numeric id as object name, so the constructor can find them again with
// findChild by that id; with autoDefault off, a focused button does not become the default button
// that Enter would press.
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

QLineEdit* Edit(QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}

// The combo index equals the decimal count (index 3 is 3 decimals), which ShowSettings and the
// change handler both rely on.
constexpr int kDecimalChoices = 7;  // 0 to 6 decimals
}  // namespace

// ---- 197 ----

CElevationAreaDlg::CElevationAreaDlg(QWidget* parent)
    : CRouteListWindow(ToolWindow::kElevationArea, "elevationAreaDialog", "標高面積計算", 4,
                       parent) {
    CMSFlexGrid* grid = Grid();
    const char* headings[] = {"No.", "標高値", "属性", "合計面積"};
    for (int c = 0; c < 4; ++c) grid->SetTextMatrix(0, c, QString::fromUtf8(headings[c]));
    grid->SetColAlignment(0, 7);
    grid->SetColAlignment(1, 7);
    // 600, 1000, 500 and 1540 twips.
    const int twips[] = {600, 1000, 500, 1540};
    // Widths are given in twips and divided by 15 to get pixels, with integer division: 1540 twips
    // becomes 102 pixels.
    for (int c = 0; c < 4; ++c) grid->SetColWidth(c, twips[c] / 15);
    // Keeps blank rows to type into below the table: up to 37 levels the grid has 40 rows (37
    // levels leave 2 blank), and past that levels plus 4 (38 levels give 42 rows, 3 of them
    // blank).
    grid->SetRows(g_sliceLevelCount > 37 ? g_sliceLevelCount + 4 : 40);

    auto* controls = new QWidget(this);
    auto* layout = new QGridLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    m_countText = new QLabel(controls);
    m_countText->setObjectName("1264");
    layout->addWidget(m_countText, 0, 0);
    // Buttons with a null member are wired to lambdas below, looked up by id; each button k goes
    // to layout row 1 + k/4, column k%4, so the 11 buttons fill rows 1 to 3 and the option groups
    // start at row 4.
    struct B { int id; const char* text; void (CElevationAreaDlg::*act)(); };
    const B buttons[] = {
        {1273, "標高リスト読み込み", &CElevationAreaDlg::OnLoadList},
        {1263, "一括入力", &CElevationAreaDlg::OnBatchInput},
        {1265, "昇順ソート", nullptr},
        {1266, "降順ソート", nullptr},
        {1259, "挿入", &CElevationAreaDlg::OnInsert},
        {1261, "削除", &CElevationAreaDlg::OnDelete},
        {1260, "表コピー", nullptr},
        {1136, "貼り付け", nullptr},
        {1267, "面積計算", &CElevationAreaDlg::OnCalcArea},
        {1268, "通常等高線に変換", nullptr},
        {1133, "閉じる", nullptr},
    };
    int k = 0;
    for (const B& b : buttons) {
        QPushButton* button = Button(controls, b.id, b.text);
        layout->addWidget(button, 1 + k / 4, k % 4);
        ++k;
        if (b.act) connect(button, &QPushButton::clicked, this, b.act);
    }
    // Sorting reorders the whole table, so every row is redrawn, not just one.
    connect(findChild<QPushButton*>("1265"), &QPushButton::clicked, this, [this] {
        SortSliceLevels(true);
        RefreshAll();
    });
    connect(findChild<QPushButton*>("1266"), &QPushButton::clicked, this, [this] {
        SortSliceLevels(false);
        RefreshAll();
    });
    // Copying leaves the table as it is, so no refresh follows.
    connect(findChild<QPushButton*>("1260"), &QPushButton::clicked, this,
            [] { OnCopySliceLevels(); });
    connect(findChild<QPushButton*>("1136"), &QPushButton::clicked, this, [this] {
        OnPasteSliceLevels();
        RefreshAll();
    });
    connect(findChild<QPushButton*>("1268"), &QPushButton::clicked, this,
            [] { OnSliceToContour(); });
    connect(findChild<QPushButton*>("1133"), &QPushButton::clicked, this, &QDialog::close);
    // Availability is checked only once, when the window is built.
    findChild<QPushButton*>("1267")->setEnabled(SliceAreaCalculationAvailable());

    auto* range = new QGroupBox(QString::fromUtf8("計算する範囲"), controls);
    auto* rangeLayout = new QHBoxLayout(range);
    const char* rangeTexts[] = {"閉合部のみ", "地表空間", "貯水空間"};
    for (int i = 0; i < 3; ++i) {
        m_range[i] = Radio(range, 1234 + i, rangeTexts[i]);
        rangeLayout->addWidget(m_range[i]);
        // The radio index is written as the mode itself; mode 1 (地表空間) is the one the quantity
        // list opens in its earthwork layout.
        connect(m_range[i], &QRadioButton::clicked, this, [i] { g_sliceRangeMode = i; });
    }
    layout->addWidget(range, 4, 0, 1, 3);
    m_decimals = new QComboBox(controls);
    m_decimals->setObjectName("1282");
    for (int i = 0; i < kDecimalChoices; ++i) m_decimals->addItem(QString::number(i));
    // Index -1 comes when ShowSettings clears the selection for out-of-range decimals; ignoring it
    // keeps the stored decimals instead of writing -1.
    connect(m_decimals, &QComboBox::currentIndexChanged, this, [](int i) {
        if (i >= 0) g_sliceAreaDecimals = i;
    });
    auto* decimalsBox = new QGroupBox(QString::fromUtf8("小数桁"), controls);
    (new QHBoxLayout(decimalsBox))->addWidget(m_decimals);
    layout->addWidget(decimalsBox, 4, 3);

    auto* tolerance = new QGroupBox(QString::fromUtf8("許容誤差"), controls);
    auto* toleranceLayout = new QHBoxLayout(tolerance);
    m_minimumAreaEdit = Edit(tolerance, 1058);
    // The filter reads this edit when it loses focus (see eventFilter).
    m_minimumAreaEdit->installEventFilter(this);
    auto* drop = Radio(tolerance, 1093, "等高線消去");
    auto* keep = Radio(tolerance, 1094, "等高線は残す");
    auto* dropGroup = new QButtonGroup(tolerance);
    dropGroup->addButton(drop);
    dropGroup->addButton(keep);
    // m_drop goes to the area calculation: 1 for 等高線消去, 0 for 等高線は残す; 消去 is checked at start,
    // matching 1.
    connect(drop, &QRadioButton::clicked, this, [this] { m_drop = 1; });
    connect(keep, &QRadioButton::clicked, this, [this] { m_drop = 0; });
    drop->setChecked(true);
    toleranceLayout->addWidget(m_minimumAreaEdit);
    toleranceLayout->addWidget(drop);
    toleranceLayout->addWidget(keep);
    layout->addWidget(tolerance, 5, 0, 1, 3);
    auto* zMin = new QLabel(controls);
    zMin->setObjectName("1125");
    auto* zMax = new QLabel(controls);
    zMax->setObjectName("1126");
    auto* zBox = new QVBoxLayout;
    zBox->addWidget(zMin);
    zBox->addWidget(zMax);
    layout->addLayout(zBox, 5, 3);
    AddToButtonRow(controls);

    // Runs before the two labels below are filled from g_pointZMin and g_pointZMax.
    ScanSlicePointRange();
    // Heights a hair below zero show as zero without a sign.
    zMin->setText(Text(FormatString("(%8.3f ) m", UnsignedWhenZero(g_pointZMin, 3))));
    zMax->setText(Text(FormatString("(%8.3f ) m", UnsignedWhenZero(g_pointZMax, 3))));
    // Must come after every control exists, as it sets the radios, the combo and the tolerance
    // edit.
    ShowSettings();
    RefreshAll();
    resize(420, 640);
}

CElevationAreaDlg::~CElevationAreaDlg() = default;

// Calling this again while the window is open closes it, so at most one table window is open at a
// time through this path.
void CElevationAreaDlg::Toggle(QWidget* frame) {
    if (auto* open = dynamic_cast<CElevationAreaDlg*>(GetToolWindow(ToolWindow::kElevationArea))) {
        open->CloseToolWindow();
        return;
    }
    (new CElevationAreaDlg(frame))->show();
}

void CElevationAreaDlg::ShowSettings() {
    for (int i = 0; i < 3; ++i) m_range[i]->setChecked(g_sliceRangeMode == i);
    // Decimals outside 0 to 6 have no matching item, so the combo shows no selection and the
    // setting stays untouched.
    m_decimals->setCurrentIndex(g_sliceAreaDecimals >= 0 && g_sliceAreaDecimals < kDecimalChoices
                                    ? g_sliceAreaDecimals
                                    : -1);
    m_minimumAreaEdit->setText(Text(FormatString("%.3f", m_minimumArea)));
}

// Columns outside 0 to 3 give empty text.
QString CElevationAreaDlg::CellText(int32_t row, int32_t col) const {
    const std::vector<std::string> cells = SliceLevelCells(row);
    return col >= 0 && col < 4 ? Text(cells[col]) : QString();
}

void CElevationAreaDlg::RefreshLevelRow(int32_t a) {
    // The count label is refreshed too, because storing a cell can add a level.
    m_countText->setText(Text(FormatString("%4d ", g_sliceLevelCount)));
    FormatRow(a);
}

void CElevationAreaDlg::RefreshAll() {
    m_countText->setText(Text(FormatString("%4d ", g_sliceLevelCount)));
    Refresh();
}

// A refused text only redraws the row from the stored values; when the store added a level (typing
// below the last one), the next row is formatted as well and the edited row is made current again.
void CElevationAreaDlg::StoreCell(int32_t row, int32_t col, const QString& text) {
    const int32_t before = g_sliceLevelCount;
    const std::string typed = text.toStdString();
    if (!StoreSliceLevelCell(row, col, typed)) {
        FormatRow(row);
        return;
    }
    RefreshLevelRow(row);
    if (g_sliceLevelCount > before) {
        RefreshLevelRow(row + 1);
        Grid()->SetRow(row);
    }
}

// Elevation to attribute in the row, attribute to the next row's elevation.
void CElevationAreaDlg::NextCell(int32_t& row, int32_t& col) const {
    // For example, Enter in row 3's elevation goes to row 3's attribute, and from there to row 4's
    // elevation; on the grid's last row the cell stays where it is.
    if (col == 1) {
        col = 2;
    } else if (row < Grid()->GetRows() - 1) {
        ++row;
        col = 1;
    }
}

void CElevationAreaDlg::GridClicked() {
    HideEditor();
    const GridSelection s = Selection();
    // Only a single cell in the elevation or attribute column opens the editor; No. and area cells
    // are not edited here.
    if (!s.SingleCell() || (s.col != 1 && s.col != 2)) return;
    OpenEditor();
}

bool CElevationAreaDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_minimumAreaEdit && event->type() == QEvent::FocusOut) {
        double typed = 0;
        // A refused text leaves m_minimumArea as it was; a negative one is taken without its sign
        // (-0.5 shows as 0.500), and the edit is always rewritten with three decimals.
        if (ReadTypedNumber(m_minimumAreaEdit->text().toStdString(), "許容誤差", &typed)) m_minimumArea = std::fabs(typed);
        m_minimumAreaEdit->setText(Text(FormatString("%.3f", m_minimumArea)));
    }
    return CRouteListWindow::eventFilter(watched, event);
}

void CElevationAreaDlg::OnBatchInput() {
    LevelBatchInputValues values;
    if (!CLevelBatchInputDlg::Run(this, values)) return;
    const int32_t before = g_sliceLevelCount;
    ApplyLevelBatchInput(values);
    // Formats up to the larger of the old and new counts, so that rows left empty by a replacing
    // batch are cleared as well as new ones filled.
    FormatRows(1, std::max(before, g_sliceLevelCount));
    RefreshAll();
}

void CElevationAreaDlg::OnInsert() {
    const int32_t row = Selection().FirstRow();
    // Passes 0 instead of the row when the table is empty or the selection starts below the last
    // level.
    if (!InsertSliceLevel(g_sliceLevelCount > 0 && row <= g_sliceLevelCount ? row : 0)) return;
    RefreshAll();
    Grid()->SetTextMatrix(row, 1, QString());
}

void CElevationAreaDlg::OnDelete() {
    const GridSelection s = Selection();
    const int32_t before = g_sliceLevelCount;
    const int32_t first = s.FirstRow() <= g_sliceLevelCount ? s.FirstRow() : 0;
    // The first row becomes 0 when the selection starts below the table; formatting up to the old
    // count clears the rows freed at the end.
    if (!DeleteSliceLevels(first, s.LastRow())) return;
    Grid()->SetRow(1), Grid()->SetRowSel(1);
    FormatRows(1, before);
    RefreshAll();
}

void CElevationAreaDlg::OnLoadList() {
    const int32_t before = g_sliceLevelCount;
    if (!OnLoadLevelList()) return;
    FormatRows(1, std::max(before, g_sliceLevelCount));
    // The controls are reloaded from the globals, since loading is followed by a settings refresh
    // here.
    ShowSettings();
    RefreshAll();
}

void CElevationAreaDlg::OnCalcArea() {
    // Guards against a second run while one is in progress.
    if (m_calculating) return;
    HideEditor();
    // The method dialog opens over this one.
    SetSliceMethodQuestion([this] { return CAreaContourMethodDlg::Run(this); });
    m_calculating = true;
    OnCalcSliceAreas(m_minimumArea, m_drop);
    m_calculating = false;
    // The question is removed after the run, so nothing keeps calling into this window's dialog
    // once the calculation is over.
    SetSliceMethodQuestion({});
    RefreshAll();
}

void CElevationAreaDlg::closeEvent(QCloseEvent* event) {
    // The run passes messages on from inside this window's own button: closed, the window
    // would be gone under it. Closing asks the run to stop, as its progress window does.
    if (m_calculating) {
        event->ignore();
        RequestProgressStop();
        return;
    }
    CRouteListWindow::closeEvent(event);
}

// ---- 199 ----

CLevelBatchInputDlg::CLevelBatchInputDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("levelBatchInputDialog");
    setWindowTitle(QString::fromUtf8("標高値一括入力"));
    auto* grid = new QGridLayout;
    const char* labels[] = {"何ｍから", "何ｍまで", "主曲線", "計曲線"};
    const int ids[] = {1269, 1270, 1271, 1273};
    // Edits are kept in the order from, to, main, index; ReadEdit maps an edit to its field by
    // this position.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
        m_edits[i] = Edit(this, ids[i]);
        m_edits[i]->installEventFilter(this);
        grid->addWidget(m_edits[i], i, 1);
    }
    auto* replace = Radio(this, 1268, "新規");
    auto* add = Radio(this, 1232, "追加");
    add->setChecked(true);
    connect(replace, &QRadioButton::clicked, this, [this] { m_values.replace = true; });
    connect(add, &QRadioButton::clicked, this, [this] { m_values.replace = false; });
    grid->addWidget(replace, 4, 0);
    grid->addWidget(add, 4, 1);
    auto* ok = Button(this, 1, "登録");
    auto* cancel = Button(this, 2, "中止");
    ok->setProperty("enterActs", true);
    cancel->setProperty("enterActs", true);
    // All four edits are read again before the values are checked; when AcceptLevelBatchInput
    // refuses, the dialog stays open.
    connect(ok, &QPushButton::clicked, this, [this] {
        for (QLineEdit* e : m_edits) ReadEdit(e);
        if (AcceptLevelBatchInput(m_values)) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    InstallEnterAsTab(this);
}

void CLevelBatchInputDlg::ReadEdit(QLineEdit* edit) {
    // std::find yields 4 for an edit that is not one of the four, and that edit is ignored.
    const int i = static_cast<int>(std::find(m_edits, m_edits + 4, edit) - m_edits);
    if (i >= 4) return;
    const BatchField fields[] = {BatchField::kFrom, BatchField::kTo, BatchField::kMain,
                                 BatchField::kIndex};
    // An empty edit changes no value and stays empty.
    if (edit->text().trimmed().isEmpty()) return;
    // A refused text leaves the value as it was, and the edit shows that value (or nothing),
    // not an empty field over a value the batch would still use.
    ReadBatchField(m_values, fields[i], edit->text().toStdString());
    const double shown[] = {m_values.from, m_values.to, m_values.mainInterval,
                            m_values.indexInterval};
    const bool set[] = {m_values.fromSet, m_values.toSet, m_values.mainSet, m_values.indexSet};
    edit->setText(set[i] ? Text(FormatString("%8.3f", UnsignedWhenZero(shown[i], 3))) : QString());
    // Whenever the main interval is set, the index-interval edit is rewritten from
    // m_values.indexInterval as well.
    if (fields[i] == BatchField::kMain && m_values.mainSet)
        m_edits[3]->setText(Text(FormatString("%8.3f", m_values.indexInterval)));
}

bool CLevelBatchInputDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) ReadEdit(edit);
    return QDialog::eventFilter(watched, event);
}

bool CLevelBatchInputDlg::Run(QWidget* parent, LevelBatchInputValues& values) {
    CLevelBatchInputDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The caller's values are written only after 登録 has been accepted; after 中止 they are left
    // unchanged.
    values = dlg.m_values;
    return true;
}

// ---- 208 ----

CAreaContourMethodDlg::CAreaContourMethodDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("areaContourMethodDialog");
    setWindowTitle(QString::fromUtf8("面積計算用等高線計算"));
    // Runs before the smoothness edit is filled from g_sliceSmoothness.
    ProposeSliceSmoothness();
    const char* texts[] = {"簡易線", "スプライン（平滑化）", "スプライン（端点通過）"};
    auto* layout = new QVBoxLayout(this);
    m_smoothness = Edit(this, 1084);
    m_tolerance = Edit(this, 1186);
    for (int i = 0; i < 3; ++i) {
        QRadioButton* r = Radio(this, 1076 + i, texts[i]);
        r->setChecked(g_sliceMethod == i);
        // Choosing a radio writes g_sliceMethod at once; smoothness is editable only for the two
        // spline methods (1 and 2), not for 簡易線 (0).
        connect(r, &QRadioButton::clicked, this, [this, i] {
            g_sliceMethod = i;
            m_smoothness->setEnabled(i != 0);
        });
        layout->addWidget(r);
    }
    m_smoothness->setEnabled(g_sliceMethod != 0);
    m_smoothness->setText(Text(FieldTextReadingBack(g_sliceSmoothness, 8, 3, 32)));
    m_tolerance->setText(Text(ContourEditText(contour_dlg::kTolerance)));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("平滑度"), this), 0, 0);
    grid->addWidget(m_smoothness, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("許容誤差"), this), 1, 0);
    grid->addWidget(m_tolerance, 1, 1);
    layout->addLayout(grid);
    auto* start = Button(this, 1132, "計算開始");
    auto* stop = Button(this, 2, "中止");
    start->setProperty("enterActs", true);
    stop->setProperty("enterActs", true);
    connect(start, &QPushButton::clicked, this, [this] {
        if (StoreEdits()) accept();
    });
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    // Values are stored as each edit is finished, so they stay in the globals even if 中止 follows.
    connect(m_smoothness, &QLineEdit::editingFinished, this, [this] { StoreEdits(); });
    connect(m_tolerance, &QLineEdit::editingFinished, this, [this] { StoreEdits(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
    InstallEnterAsTab(this);
}

bool CAreaContourMethodDlg::StoreEdits() {
    double smoothness = 0;
    const bool smoothnessTaken = ReadTypedNumber(m_smoothness->text().toStdString(), "平滑度", &smoothness);
    // Only a positive smoothness replaces the stored one; zero or a negative number leaves it as
    // it was, yet still counts as taken.
    if (smoothnessTaken && smoothness > 0) g_sliceSmoothness = smoothness;
    m_smoothness->setText(Text(FieldTextReadingBack(g_sliceSmoothness, 8, 3, 32)));
    if (!smoothnessTaken) return false;
    // Traced exactly through points on a level the walk cannot go round them.
    double tolerance = 0;
    // An unreadable tolerance puts back the stored value's text and keeps the dialog open.
    if (!ReadTypedNumber(m_tolerance->text().toStdString(), "許容誤差", &tolerance)) {
        m_tolerance->setText(Text(ContourEditText(contour_dlg::kTolerance)));
        return false;
    }
    const bool usable = ContourToleranceUsable(tolerance);
    if (usable)
        g_contourLevelTolerance = tolerance;
    else
        ShowMessage(kContourToleranceMessage, "", msg::kOk | msg::kIconInformation);
    // The edit always shows the stored tolerance, which is the old one when the typed one was
    // refused.
    m_tolerance->setText(Text(ContourEditText(contour_dlg::kTolerance)));
    return usable;
}

// Returns true only after 計算開始 with both edits stored.
bool CAreaContourMethodDlg::Run(QWidget* parent) {
    CAreaContourMethodDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}
