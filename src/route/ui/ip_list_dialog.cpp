/*
 * Implements the IP point list window on CRouteListWindow: row r of its grid shows IP point r, and
 * its buttons call the ip_list functions on the IP points, then reformat the rows those touched.
 * Text crosses between the grid and those functions as CP932, converted at each crossing. Cell
 * edits come back through StoreCell, which picks the rows to reformat from the CommitIpListCell
 * result. Refresh is registered with SetIpListRefresher for the window's life and unregistered in
 * the destructor, and closing clears the current IP and redraws the view.
 */
#include "route/ui/ip_list_dialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/number_field.h"
#include "route/ip_list.h"
#include "route/route_data.h"
#include "shell/ui/flex_grid.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {
QString FromCp932(const std::string& text) { return QString::fromStdString(Cp932ToUtf8(text)); }
std::string ToCp932(const QString& text) { return Utf8ToCp932(text.toStdString()); }
}  // namespace

CIpListDlg::CIpListDlg(QWidget* parent)
    : CRouteListWindow(ToolWindow::kIpList, "ipListDialog", "ＩＰ点一覧", kIpListColumns,
                       parent) {
    CMSFlexGrid* grid = Grid();
    for (int c = 0; c < kIpListColumns; ++c) {
        grid->SetTextMatrix(0, c, QString::fromUtf8(kIpListHeadings[c]));
        grid->SetColAlignment(c, c == 1 ? 1 : 7);
    }
    // The grid keeps at least 40 rows, heading included; from 38 points on, it has count + 4 rows.
    // With 10 points that is 40 rows; with 50 points it is 54 rows: the heading, 50 points and 3
    // empty rows.
    grid->SetRows(g_ipPointCount >= 38 ? g_ipPointCount + 4 : 40);
    FormatRows(1, g_ipPointCount);

    connect(AddButton(1026, "表コピー"), &QPushButton::clicked, this, [this] {
        CopyIpTable(Selection());
        FocusGrid();
    });
    connect(AddButton(1259, "挿入"), &QPushButton::clicked, this, [this] { OnInsert(); });
    connect(AddButton(1261, "削除"), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(AddButton(1005, "全削除"), &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(AddButton(1136, "貼り付け"), &QPushButton::clicked, this, [this] { OnPaste(); });
    connect(AddButton(1137, "番号再登録"), &QPushButton::clicked, this, [this] { OnRenumber(); });
    // The renumbering start begins at 0. On editingFinished, text that is no integer is put back
    // to the last good m_start.
    m_startNumber = new QLineEdit("0", this);
    m_startNumber->setObjectName("1039");
    m_startNumber->setMaximumWidth(60);
    m_startNumber->installEventFilter(this);
    connect(m_startNumber, &QLineEdit::editingFinished, this,
            [this] {
                if (!ReadTypedInteger(m_startNumber->text().toStdString(), "番号再登録", &m_start))
                    m_startNumber->setText(QString::number(m_start));
            });
    AddToButtonRow(m_startNumber);
    connect(AddButton(1051, "閉じる"), &QPushButton::clicked, this, &QDialog::close);
    SetColumnWidths(9);
    SetIpListRefresher([this] { Refresh(); });
}

CIpListDlg::~CIpListDlg() {
    // The refresher is dropped first, so nothing reaches this window through it during or after
    // teardown.
    SetIpListRefresher(nullptr);
    Closing();
}

void CIpListDlg::Closing() {
    g_currentIp = 0;
    InvalidateAndUpdateView();
}

void CIpListDlg::Toggle(QWidget* frame) { ToggleWindow<CIpListDlg>(ToolWindow::kIpList, frame); }

int32_t CIpListDlg::TableCount() const { return g_ipPointCount; }

QString CIpListDlg::CellText(int32_t row, int32_t col) const {
    return FromCp932(FormatIpListCell(row, col));
}

void CIpListDlg::StoreCell(int32_t row, int32_t col, const QString& text) {
    // The row's name is taken from the grid's column 1, because a name typed before its point
    // exists lives only in the grid (kNameOnly below) until the point is appended.
    const std::string name = ToCp932(Grid()->GetTextMatrix(row, 1).trimmed());
    switch (CommitIpListCell(row, col, ToCp932(text), name)) {
        case IpCellStore::kStored:
            FormatRow(row);
            break;
        case IpCellStore::kNameOnly:
            Grid()->SetTextMatrix(row, col, text.trimmed());
            break;
        case IpCellStore::kAppended:
            // The new point becomes the current row; it and the empty row below it are
            // reformatted.
            Grid()->SetRow(g_ipPointCount);
            FormatRows(g_ipPointCount, g_ipPointCount + 1);
            break;
        case IpCellStore::kNothing:
            // A refused edit is overwritten by the stored values, so the typed text does not stay.
            FormatRow(row);
            break;
    }
}

void CIpListDlg::CurrentCellChanged() { SelectIpListRow(Selection()); }

void CIpListDlg::GridClicked() {
    // The editor is closed before the selection is read. Only a single cell opens one, and it
    // selects that row if it is not already current.
    HideEditor();
    const GridSelection s = Selection();
    if (!s.SingleCell()) return;
    if (s.row != g_currentIp) SelectIpListRow(s);
    const QString proposal = FromCp932(ProposeIpListCell(s.row, s.col));
    // The proposal is the editor's only: an edit dropped with Escape leaves the cell as it was.
    if (!proposal.isEmpty()) {
        OpenEditor(&proposal);
    } else {
        OpenEditor();
    }
}

void CIpListDlg::OnInsert() {
    if (InsertIpListRow(Selection())) FormatRows(1, g_ipPointCount);
    FocusGrid();
}

void CIpListDlg::OnDelete() {
    const GridSelection s = Selection();
    const int32_t before = g_ipPointCount;
    // With no points, or a selection within one column, the rows go straight to DeleteIpListRows;
    // the grid is neither reshaped nor reformatted here.
    if (g_ipPointCount < 1 || s.SingleColumn()) {
        DeleteIpListRows(s);
        return;
    }
    // The selection shrinks to its first row.
    Grid()->SetRowSel(s.FirstRow());
    Grid()->SetRow(s.FirstRow());
    Grid()->SetColSel(s.colSel);
    DeleteIpListRows(s);
    // The count from before the deletion is used, so the rows that the removed points left are
    // rewritten too. For example, 10 points less 3 reformats rows 1 to 11.
    FormatRows(1, before + 1);
    FocusGrid();
}

void CIpListDlg::OnDeleteAll() {
    const int32_t before = g_ipPointCount;
    DeleteAllIps();
    // Formatting up to the former count clears every row that held a point.
    FormatRows(1, before);
    FocusGrid();
}

void CIpListDlg::OnPaste() {
    PasteIpTable();
    FormatRows(1, g_ipPointCount);
}

void CIpListDlg::OnRenumber() {
    // The start is read again here, as the field may still hold text whose editingFinished has not
    // yet fired.
    if (!ReadTypedInteger(m_startNumber->text().toStdString(), "番号再登録", &m_start)) return;
    if (RenumberIps(m_start)) FormatRows(1, g_ipPointCount);
}
