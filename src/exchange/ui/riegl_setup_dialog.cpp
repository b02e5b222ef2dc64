#include "exchange/ui/riegl_setup_dialog.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/number_field.h"

namespace {
// Three decimals as a rule, but every digit typed when there are more: 開始 reads the fields
// back, and a set-up point typed to the tenth of a millimetre must not arrive cut to three.
QString Format(double v) { return QString::fromStdString(FieldTextReadingBack(v, 0, 3, 32)); }
}  // namespace

CRieglSetupDlg::CRieglSetupDlg(RieglSetup& setup, QWidget* parent) : QDialog(parent), m_setup(setup) {
    setObjectName("217");
    setWindowTitle(QString::fromUtf8("RIEGL設置座標"));
    auto* layout = new QFormLayout(this);
    auto edit = [&](int id, const char* label, double value) {
        auto* e = new QLineEdit(Format(value), this);
        e->setObjectName(QString::number(id));
        e->installEventFilter(this);
        layout->addRow(QString::fromUtf8(label), e);
        return e;
    };
    m_x = edit(1288, "Ｘ：", m_setup.x);
    m_y = edit(1289, "Ｙ：", m_setup.y);
    m_z = edit(1292, "Ｚ：", m_setup.z);
    auto* start = new QPushButton(QString::fromUtf8("開始"), this);
    start->setObjectName("1132");
    start->setDefault(true);
    layout->addRow(start);
    connect(start, &QPushButton::clicked, this, [this] {
        if (Take(m_x, m_setup.x) && Take(m_y, m_setup.y) && Take(m_z, m_setup.z)) done(0);
    });
}

bool CRieglSetupDlg::Take(QLineEdit* edit, double& member) {
    // A text that is no number is told and the field shows the value kept.
    auto* layout = static_cast<QFormLayout*>(this->layout());
    auto* label = qobject_cast<QLabel*>(layout->labelForField(edit));
    const bool taken = ReadTypedNumber(edit->text().toStdString(), label ? label->text().toStdString() : "", &member);
    edit->setText(Format(member));
    return taken;
}

bool CRieglSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_x) Take(m_x, m_setup.x);
        if (watched == m_y) Take(m_y, m_setup.y);
        if (watched == m_z) Take(m_z, m_setup.z);
    }
    return QDialog::eventFilter(watched, event);
}

void CRieglSetupDlg::Run(RieglSetup& setup, QWidget* parent) {
    CRieglSetupDlg dialog(setup, parent);
    dialog.exec();
}
