/*
 * Builds the Qt dialogs behind the slice-line tool's hooks. InstallSliceLineDialogs fills
 * SliceLineDialogHooks with two closures: one runs the local 等高線面積情報 dialog on the caller's
 * values, and the other runs the quantity valid/invalid dialog. The area-info dialog writes every
 * radio click and every accepted area edit straight into the values. It checks the area field once
 * more before 閉じる accepts.
 */
#include "contour/ui/slice_line_dialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "contour/slice_line_tool.h"
#include "contour/slice_quantities.h"
#include "model/numeric_text.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/ui/dialog_keys.h"
#include "shell/ui/enter_as_tab.h"

namespace {
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// A group of radio buttons whose checked index is written to `value` at each click.
QGroupBox* RadioGroup(QWidget* parent, const char* title, std::initializer_list<const char*> names,
                      int current, const std::function<void(int)>& clicked) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    // Button ids run from 0 in list order, so the id is the position in `names`, and the one equal
    // to `current` starts checked.
    int id = 0;
    for (const char* name : names) {
        auto* b = new QRadioButton(QString::fromUtf8(name), box);
        b->setObjectName(QString::fromUtf8(name));
        group->addButton(b, id);
        layout->addWidget(b);
        if (id == current) b->setChecked(true);
        ++id;
    }
    // idClicked hands the clicked button's id, which is its list position, to the callback.
    QObject::connect(group, &QButtonGroup::idClicked, box, clicked);
    return box;
}

// 等高線面積情報: every change goes into the values at once, so closing in any way keeps it.
void RunAreaInfo(QWidget* frame, ContourAreaInfoValues& v) {
    QDialog dialog(frame);
    dialog.setObjectName("CContourAreaInfoDlg");
    dialog.setWindowTitle(QString::fromUtf8("等高線面積情報"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(RadioGroup(&dialog, "属性", {"地表面", "貯水面", "判定不能"}, v.kind,
                                 [&v](int id) { v.kind = id; }));
    // A valid value of 1 checks 有効 (id 0) and any other value checks 無効; a click stores 1 or 0
    // back.
    layout->addWidget(RadioGroup(&dialog, "数量計算", {"有効", "無効"}, v.valid == 1 ? 0 : 1,
                                 [&v](int id) { v.valid = id == 0 ? 1 : 0; }));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("標高："), &dialog), 0, 0);
    grid->addWidget(new QLabel(Text(FormatString("[%8.3f]m", UnsignedWhenZero(v.elevation, 3))), &dialog), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("点数："), &dialog), 1, 0);
    grid->addWidget(new QLabel(Text(FormatString("[%d]", v.count)), &dialog), 1, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("面積："), &dialog), 2, 0);
    // The field is read again when left: an area finer than its decimals shows its own digits.
    const auto shown = [](double a) { return Text(FieldTextReadingBack(a == 0 ? 0.0 : a, 0, 3, 32)); };
    auto* area = new QLineEdit(shown(v.area), &dialog);
    area->setObjectName("area");
    grid->addWidget(area, 2, 1);
    layout->addLayout(grid);
    // A value that is not a number is told and stays to be put right; the area is kept.
    const auto left = [&v, area, shown] {
        double value = 0;
        // If either check fails, the function returns early and v.area keeps its last accepted
        // value.
        if (!TypedNumberLeft(area, "面積", [] {}) || !ParseNumberField(area->text().toStdString(), &value)) return;
        v.area = value;
        area->setText(shown(v.area));
    };
    QObject::connect(area, &QLineEdit::editingFinished, &dialog, left);
    auto* close = new QPushButton(QString::fromUtf8("閉じる"), &dialog);
    close->setProperty("enterActs", true);
    close->setAutoDefault(false);
    // 閉じる first has FieldsHoldNumbers check the field, using `left` as its callback; after that it
    // stores the value once more and accepts.
    QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog, area, left] {
        if (!FieldsHoldNumbers({area}, [left](QLineEdit*) { left(); })) return;
        left();
        dialog.accept();
    });
    layout->addWidget(close);
    InstallEnterAsTab(&dialog);
    dialog.exec();
}

}  // namespace

void InstallSliceLineDialogs(QWidget* frame) {
    SliceLineDialogs& d = SliceLineDialogHooks();
    // The frame is captured so that every area-info dialog is parented to it.
    d.runAreaInfo = [frame](ContourAreaInfoValues& v) { RunAreaInfo(frame, v); };
    d.runQuantityValid = [](int32_t& valid) {
        // The dialog works on a copy: `valid` changes only when it is accepted, and the hook then
        // answers 1, otherwise 0.
        QuantityValidValues values{valid};
        if (!RunQuantityValidDialog(values)) return 0;
        valid = values.valid;
        return 1;
    };
}
