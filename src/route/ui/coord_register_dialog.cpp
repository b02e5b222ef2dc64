/*
 * Builds the dialog that registers a coordinate point: one line edit per entry of kFields, a label
 * for the point number, and store and cancel buttons, all fed by and fed back to the CoordRegister
 * functions. The constructor fills the fields once from CoordRegisterFieldText. FieldLeft hands a
 * field's typed text to CoordRegisterFieldLeft and shows the text it returns, and OnStore sends
 * pending edits through it before StoreCoordRegister. Run returns the exec result: 0 after
 * storing, 1 after cancel or Escape, -1 after a right click; the destructor calls
 * CoordRegisterClosed in every case.
 */
#include "route/ui/coord_register_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/encoding.h"
#include "platform/qt/cursor_aside.h"
#include "route/ip_editing.h"

namespace {
struct FieldLabel {
    int id;
    const char* label;
};
// The order here is the grid's row order, so entry k lands on row k of the layout.
constexpr FieldLabel kFields[] = {
    {kCoordRegisterX, "Ｘ座標"},          {kCoordRegisterY, "Ｙ座標"},
    {kCoordRegisterName, "点名"},         {kCoordRegisterNumber, "番号"},
    {kCoordRegisterRadius, "半径"},       {kCoordRegisterA1, "パラメータ１"},
    {kCoordRegisterA2, "パラメータ２"},
};

// The CoordRegister texts are CP932 bytes, while QString::fromStdString reads UTF-8, hence the
// conversion first.
QString FromCp932(const std::string& text) { return QString::fromStdString(Cp932ToUtf8(text)); }
}  // namespace

CCoordRegisterDlg::CCoordRegisterDlg(QWidget* parent) : CRouteFieldDialog(parent) {
    setObjectName("coordRegisterDialog");
    setWindowTitle(QString::fromUtf8("座標データの登録"));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const FieldLabel& f : kFields) {
        QLineEdit* edit = AddField(grid, row, f.id, f.label);
        // Every field but the name holds a number and is right-aligned; whether a field can be
        // edited is decided once, here, for the dialog's whole life.
        if (f.id != kCoordRegisterName) edit->setAlignment(Qt::AlignRight);
        edit->setEnabled(CoordRegisterFieldEnabled(f.id));
        ++row;
    }
    m_number = new QLabel(this);
    m_number->setObjectName(QString::number(kCoordRegisterNo));
    auto* store = new QPushButton(QString::fromUtf8("登録"), this);
    store->setObjectName(QString::number(kCoordRegisterStore));
    // Enter stores, since the store button is the default.
    store->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(true);
    connect(store, &QPushButton::clicked, this, &CCoordRegisterDlg::OnStore);
    connect(cancel, &QPushButton::clicked, this, &CCoordRegisterDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_number);
    buttons->addStretch(1);
    buttons->addWidget(store);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The fields are filled once here and again only when one of them stores its value,
    // so a repaint never takes back what is being typed.
    ShowFields();
}

CCoordRegisterDlg::~CCoordRegisterDlg() { CoordRegisterClosed(); }

int CCoordRegisterDlg::Run(QWidget* parent) {
    // The IP and section tools open it where the user just clicked.
    CursorAside aside(CursorAside::Way::kOppositeQuarter);
    CCoordRegisterDlg dialog(parent);
    return dialog.exec();
}

void CCoordRegisterDlg::ShowFields() {
    for (auto& [edit, id] : m_fields) edit->setText(FromCp932(CoordRegisterFieldText(id)));
    // The number label is rebuilt with the fields, so both show the same point.
    m_number->setText(QString::fromStdString(CoordRegisterNumberLabel()));
}

void CCoordRegisterDlg::FieldLeft(QLineEdit* edit) {
    const auto it = m_fields.find(edit);
    // Unknown and disabled edits are ignored, so a disabled field never reaches
    // CoordRegisterFieldLeft.
    if (it == m_fields.end() || !edit->isEnabled()) return;
    const std::string shown =
        CoordRegisterFieldLeft(it->second, Utf8ToCp932(edit->text().toStdString()));
    // The field then shows the text CoordRegisterFieldLeft returned, not what was typed.
    edit->setText(FromCp932(shown));
}

void CCoordRegisterDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        CancelCoordRegister();
        // A right click cancels like reject, but ends with -1 so the caller can tell it from the
        // cancel button's 1.
        done(-1);
        return;
    }
    QDialog::mousePressEvent(event);
}

void CCoordRegisterDlg::reject() {
    CancelCoordRegister();
    done(1);
}

void CCoordRegisterDlg::OnStore() {
    // A value still being typed counts, as when its field lost the focus; a field left as
    // shown keeps the exact value.
    for (auto& [edit, id] : m_fields)
        if (edit->text() != FromCp932(CoordRegisterFieldText(id))) FieldLeft(edit);
    // Every changed field has been passed on by now, so the store sees what the user last saw.
    StoreCoordRegister();
    done(0);
}
