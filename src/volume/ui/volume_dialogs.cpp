/*
 * Holds the volume tool windows 体積計算 and 三角網体積計算, the modal 小数桁設定 dialog, and the commands that
 * open them. Both tool windows are modeless and delete themselves on close. They register with
 * SetToolWindow, so the commands can tell whether one is open, and they unregister on finished, in
 * CloseToolWindow and in their destructors. Runs are guarded by m_busy or m_calculating together
 * with IsProgressWindowOpen, so no second run, report or file choice starts during one.
 * InstallVolumeDialogs must be called first: it sets the frame that parents every dialog and hooks
 * region drawing and repaints into the view.
 */
#include "volume/ui/volume_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/point_followers.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "shell/work_folder.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "volume/tin_report.h"

namespace {

// A QPointer, which becomes null if the frame is destroyed.
QPointer<QWidget> g_frame;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The radio buttons 1079 "１桁" ... 1086 "６桁", the last three disabled.
QButtonGroup* DecimalRadios(QWidget* owner, QLayout* layout, int selected) {
    // The ids are not consecutive (1081 and 1085 are skipped). The button id is the digit count, 1
    // to 6, and a selected value outside that range leaves every radio unchecked.
    auto* group = new QButtonGroup(owner);
    const std::pair<int, const char*> radios[] = {{1079, "１桁"}, {1080, "２桁"}, {1082, "３桁"},
                                                  {1083, "４桁"}, {1084, "５桁"}, {1086, "６桁"}};
    for (int d = 0; d < 6; ++d) {
        auto* radio = new QRadioButton(U(radios[d].second), owner);
        radio->setObjectName(QString::number(radios[d].first));
        radio->setChecked(d + 1 == selected);
        radio->setEnabled(d < 3);
        group->addButton(radio, d + 1);
        layout->addWidget(radio);
    }
    return group;
}

}  // namespace

// ---- 体積計算 (270) ----

CVolCalc2::CVolCalc2(QWidget* parent) : QDialog(parent) {
    setObjectName("volCalc2");
    setWindowTitle(U("体積計算"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Until the first accepted DL, the datum is the lowest point height.
    m_dl = g_pointZMin;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("ＤＬ標高"), this), 0, 0);
    // Heights a hair below zero show as zero without a sign.
    m_dlEdit = new QLineEdit(QString::fromStdString(FormatString("%8.3f", UnsignedWhenZero(g_pointZMin, 3))), this);
    m_dlEdit->setObjectName("1011");
    m_dlEdit->setAlignment(Qt::AlignRight);
    grid->addWidget(m_dlEdit, 0, 1);
    grid->addWidget(new QLabel(U("最低標高"), this), 1, 0);
    auto* zMin = new QLabel(QString::fromStdString(FormatString("%8.3fm", UnsignedWhenZero(g_pointZMin, 3))), this);
    zMin->setObjectName("1183");
    grid->addWidget(zMin, 1, 1);
    grid->addWidget(new QLabel(U("最高標高"), this), 2, 0);
    auto* zMax = new QLabel(QString::fromStdString(FormatString("%8.3fm", UnsignedWhenZero(g_pointZMax, 3))), this);
    zMax->setObjectName("1184");
    grid->addWidget(zMax, 2, 1);

    auto* digits = new QGroupBox(this);
    auto* digitsLayout = new QHBoxLayout(digits);
    DecimalRadios(this, digitsLayout, 1);
    auto* holes = new QCheckBox(U("中抜のみ計算"), this);
    holes->setObjectName("1168");
    connect(holes, &QCheckBox::toggled, this, [this](bool on) { m_holesOnly = on ? 1 : 0; });

    m_result = new QPlainTextEdit(this);
    m_result->setObjectName("1113");
    m_result->setReadOnly(true);
    // The result area and the copy button stay hidden until a calculation returns text.
    m_result->hide();
    m_copy = new QPushButton(U("クリップボード\nにコピー"), this);
    m_copy->setObjectName("1114");
    m_copy->hide();
    m_copy->setEnabled(false);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The copy converts line ends to CRLF and the text from UTF-8 to CP932; a false return
        // from SetClipboardText is reported as the clipboard being in use.
        if (!SetClipboardText(Utf8ToCp932(m_result->toPlainText().replace("\n", "\r\n").toStdString())))
            ShowMessage("クリップボードは他のアプリケーションで使用中です", "コピーできません", msg::kOk);
    });
    auto* calc = new QPushButton(U("計算"), this);
    calc->setObjectName("1");
    calc->setDefault(true);
    connect(calc, &QPushButton::clicked, this, [this] { Calculate(); });
    auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName("2");
    // close together with WA_DeleteOnClose deletes the window.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    auto* report = new QPushButton(U("計算リストを出力"), this);
    report->setObjectName("1115");
    connect(report, &QPushButton::clicked, this, [this] { WriteReport(); });

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(m_result, 1);
    resultRow->addWidget(m_copy);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(calc);
    buttons->addWidget(cancel);
    buttons->addWidget(report);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(digits);
    layout->addWidget(holes);
    layout->addLayout(resultRow);
    layout->addLayout(buttons);
    SetToolWindow(ToolWindow::kVolume, this);
    // Closed means gone for the commands, also before the deferred delete.
    connect(this, &QDialog::finished, this, [this] { ClearToolWindow(ToolWindow::kVolume, this); });
}

// Unregisters also when the window is deleted without finishing, for example together with its
// parent.
CVolCalc2::~CVolCalc2() { ClearToolWindow(ToolWindow::kVolume, this); }

// Unregisters before closing, so the commands see the window as gone at once.
void CVolCalc2::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kVolume, this);
    close();
}

// The digit radios are the only radio buttons in this window, so the first checked one gives the
// digits: 1082 maps to 3. With none checked, the result is 1.
int32_t CVolCalc2::Decimals() const {
    for (QRadioButton* r : findChildren<QRadioButton*>())
        if (r->isChecked()) {
            const int id = r->objectName().toInt();
            return id == 1079 ? 1 : id == 1080 ? 2 : id == 1082 ? 3 : id == 1083 ? 4 : id == 1084 ? 5 : 6;
        }
    return 1;
}

// m_dl and m_decimals change only after the DL parses, so a refused entry leaves the earlier
// values in place.
bool CVolCalc2::TakeShownValues() {
    // "nan" and "inf" are no heights either.
    double dl = 0;
    if (!ParseNumberField(m_dlEdit->text().toStdString(), &dl)) {
        ShowMessage("ＤＬ標高が数値ではありません。", "", msg::kOk | msg::kIconWarning);
        return false;
    }
    m_decimals = Decimals();
    m_dl = dl;
    return true;
}

void CVolCalc2::Calculate() {
    // m_busy stays -1 for the whole run, so a second 計算 or a report refuses to start.
    if (m_busy || IsProgressWindowOpen() || !TakeShownValues()) return;
    m_busy = -1;
    const std::string text = RunDatumVolume({m_dl, m_decimals, m_holesOnly});
    m_busy = 0;
    // An empty result leaves the earlier result area as it was.
    if (text.empty()) return;
    // Shown with LF line ends; the copy button turns them back into CRLF.
    m_result->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
    m_result->show();
    m_copy->show();
    m_copy->setEnabled(true);
    // Grows the window to fit the result area that has just been shown.
    adjustSize();
}

void CVolCalc2::WriteReport() {
    // The list is of the DL and digits the window shows, also before the first 計算 and
    // after an edit: the lowest height unrounded or an earlier DL would give volumes of
    // another level than the one the list prints.
    if (m_busy || IsProgressWindowOpen() || RefusedWhileTurned() || RefusedWithoutTin() ||
        !TakeShownValues())
        return;
    FileDialogRequest request;
    request.save = true;
    // Pairs of description and pattern, separated by '|'.
    request.filter = "テキストファイル (*.TXT)|*.TXT| すべてのファイル|*.*|";
    request.defaultExtension = "TXT";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    // The next file dialogs start in the folder of the chosen file.
    g_lastFolder = FolderOfPath(path);
    QuickRepaintView();
    // Held during the write, for the same reason as in Calculate.
    m_busy = -1;
    double ca = 0, ba = 0;
    CalcDatumVolume(m_holesOnly, m_decimals, 1, path, m_dl, &ca, &ba);
    m_busy = 0;
}

// ---- 小数桁設定 (204) ----

CAreaDigitsDlg::CAreaDigitsDlg(QWidget* parent, AreaDigitsValues& values) : QDialog(parent) {
    setObjectName("areaDigitsDialog");
    setWindowTitle(U("小数桁設定"));
    auto* digits = new QGroupBox(this);
    auto* digitsLayout = new QHBoxLayout(digits);
    QButtonGroup* group = DecimalRadios(this, digitsLayout, values.decimals);
    connect(group, &QButtonGroup::idClicked, this, [&values](int d) { values.decimals = d; });
    auto* holes = new QCheckBox(U("中抜のみ計算"), this);
    holes->setObjectName("1168");
    holes->setChecked(values.holesOnly != 0);
    connect(holes, &QCheckBox::toggled, this, [&values](bool on) { values.holesOnly = on ? 1 : 0; });
    auto* start = new QPushButton(U("開始"), this);
    start->setObjectName("1");
    start->setDefault(true);
    auto* stop = new QPushButton(U("中止"), this);
    stop->setObjectName("2");
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(digits);
    layout->addWidget(holes);
    layout->addLayout(buttons);
}

// On cancel, decimals is also set to 0, outside the 1 to 6 the radios give.
bool CAreaDigitsDlg::Ask(QWidget* parent, AreaDigitsValues& values) {
    CAreaDigitsDlg dlg(parent, values);
    if (dlg.exec() != QDialog::Accepted) {
        values.decimals = 0;
        return false;
    }
    return true;
}

// ---- 三角網体積計算 (295) ----

CTinVolumeDlg::CTinVolumeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("tinVolumeDialog");
    setWindowTitle(U("三角網体積計算"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // m_state is filled before the widgets below read their starting values from it.
    InitTinVolumeDialog(&m_state);

    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(new QLabel(U("現況："), this));
    m_basePath = new QLabel(U("ファイル未選択"), this);
    m_basePath->setObjectName("1048");
    baseRow->addWidget(m_basePath, 1);
    auto* choose = new QPushButton(U("選択"), this);
    choose->setObjectName("1049");
    connect(choose, &QPushButton::clicked, this, [this] { OnSelectBaseFile(); });
    baseRow->addWidget(choose);

    m_result = new QLabel(U("未計算"), this);
    m_result->setObjectName("1050");
    m_result->setMinimumHeight(90);
    m_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // A group of three radios: (id, text, value).
    struct Radio {
        int id;
        const char* text;
        int32_t value;
    };
    // target points into m_state.request. Only the region-mode group, on change, closes the open
    // region file and disables saving, so a list from the earlier run is no longer offered.
    auto radioGroup = [this](const char* title, std::initializer_list<Radio> radios, int32_t* target,
                             bool regionMode) {
        auto* box = new QGroupBox(U(title), this);
        // Collected so that OnCalculate can disable every option group during a run.
        m_options.push_back(box);
        auto* l = new QVBoxLayout(box);
        for (const Radio& r : radios) {
            auto* radio = new QRadioButton(U(r.text), box);
            radio->setObjectName(QString::number(r.id));
            radio->setChecked(*target == r.value);
            const int32_t value = r.value;
            connect(radio, &QRadioButton::clicked, this, [this, target, value, regionMode] {
                *target = value;
                if (regionMode) {
                    CloseTinVolumeRegionFile(&m_state);
                    m_save->setEnabled(false);
                }
            });
            l->addWidget(radio);
        }
        return box;
    };
    TinVolumeRequest& q = m_state.request;
    auto* options = new QHBoxLayout;
    // 0 means all, 1 excludes holes, -1 means holes only.
    options->addWidget(radioGroup("現況データ(ファイル側)", {{1079, "全て", 0}, {1080, "中抜を除く", 1}, {1082, "中抜のみ", -1}},
                                  &q.baseHoleOption, false));
    options->addWidget(radioGroup("計画データ(作業中)", {{1083, "全て", 0}, {1084, "中抜を除く", 1}, {1081, "中抜のみ", -1}},
                                  &q.currentHoleOption, false));
    m_save = new QPushButton(U("名前を付けて保存"), this);
    m_save->setObjectName("1114");
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveRegionList(); });
    options->addWidget(radioGroup("多角形データ出力", {{1086, "+体積部分", 1}, {1087, "-体積部分", 2}, {1085, "作成しない", 0}},
                                  &q.regionMode, true));

    auto* decimals = new QGroupBox(U("小数桁"), this);
    auto* decimalsLayout = new QGridLayout(decimals);
    // The combo index is the digit count, 0 to 3.
    auto combo = [this](int id, int32_t* target) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::number(id));
        box->addItems({"0", "1", "2", "3"});
        box->setCurrentIndex(*target);
        connect(box, &QComboBox::currentIndexChanged, this, [target](int i) { *target = i; });
        return box;
    };
    decimalsLayout->addWidget(new QLabel(U("体積"), this), 0, 0);
    decimalsLayout->addWidget(combo(1063, &m_state.volumeDecimals), 0, 1);
    decimalsLayout->addWidget(new QLabel(U("面積"), this), 1, 0);
    decimalsLayout->addWidget(combo(1062, &m_state.areaDecimals), 1, 1);

    m_start = new QPushButton(U("計算開始"), this);
    m_start->setObjectName("1");
    m_start->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, [this] { OnCalculate(); });
    auto* closeButton = new QPushButton(U("閉じる"), this);
    closeButton->setObjectName("2");
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_save);
    bottom->addWidget(decimals);
    bottom->addStretch(1);
    bottom->addWidget(m_start);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(baseRow);
    layout->addWidget(m_result);
    layout->addLayout(options);
    layout->addLayout(bottom);
    // While the window is open, g_tinVolumeState points at its state; cleanup clears the pointer
    // only if it still points there.
    g_tinVolumeState = &m_state;
    SetToolWindow(ToolWindow::kTinVolume, this);
    // The same cleanup as the destructor, run as soon as the window finishes and before the
    // deferred delete.
    connect(this, &QDialog::finished, this, [this] {
        CloseTinVolumeRegionFile(&m_state);
        if (g_tinVolumeState == &m_state) g_tinVolumeState = nullptr;
        ClearToolWindow(ToolWindow::kTinVolume, this);
        FullRepaintView();
    });
}

CTinVolumeDlg::~CTinVolumeDlg() {
    CloseTinVolumeRegionFile(&m_state);
    if (g_tinVolumeState == &m_state) g_tinVolumeState = nullptr;
    ClearToolWindow(ToolWindow::kTinVolume, this);
    FullRepaintView();
}

void CTinVolumeDlg::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kTinVolume, this);
    close();
}

// A new base enables 計算開始 and disables saving, because no region list yet belongs to it.
void CTinVolumeDlg::OnSelectBaseFile() {
    // A running calculation reads the base and writes the region file.
    if (m_calculating || IsProgressWindowOpen()) return;
    FileDialogRequest request;
    request.title = "三角網体積計算 現況データ指定";
    request.filter = "三角網ファイル (*.TRI)|*.TRI|すべてのファイル|*.*|";
    request.defaultExtension = "TRI";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    SelectTinVolumeBase(&m_state, path);
    m_basePath->setText(QString::fromStdString(path));
    m_start->setEnabled(true);
    m_save->setEnabled(false);
    m_result->setText(QString::fromStdString(m_state.resultText));
    FullRepaintView();
}

void CTinVolumeDlg::OnCalculate() {
    // A base file must have been chosen first.
    if (m_calculating || m_state.basePath.empty() || IsProgressWindowOpen()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FullRepaintView();
    m_calculating = true;
    // The run reads the options and writes the region file that the region mode's radios
    // would close: they wait for its end.
    for (QWidget* box : m_options) box->setEnabled(false);
    // The callback shows progress text; repaint draws it at once instead of waiting for a later
    // update.
    RunTinVolumeCalculation(&m_state, [this](const std::string& text) {
        m_result->setText(QString::fromStdString(text));
        m_result->repaint();
    });
    m_calculating = false;
    for (QWidget* box : m_options) box->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // The final text is shown with LF line ends.
    m_result->setText(QString::fromStdString(m_state.resultText).replace("\r\n", "\n"));
    // Saving is offered only when the run recorded regions.
    m_save->setEnabled(m_state.regionRecordCount > 0);
    FullRepaintView();
}

void CTinVolumeDlg::closeEvent(QCloseEvent* event) {
    // The run passes messages on from inside this window's own button and works in its
    // state: closed, the window would be gone under it. Closing asks the run to stop, as
    // its progress window does.
    if (m_calculating) {
        event->ignore();
        RequestProgressStop();
        return;
    }
    QDialog::closeEvent(event);
}

// Same guards as the button enabling, so a stale click during a run does nothing.
void CTinVolumeDlg::OnSaveRegionList() {
    if (m_calculating || m_state.regionRecordCount == 0 || IsProgressWindowOpen()) return;
    FileDialogRequest request;
    request.save = true;
    request.title = "体積計算リストファイル名設定";
    request.filter = "テキストファイル (*.TXT)|*.TXT|すべてのファイル|*.*|";
    request.defaultExtension = "TXT";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    SaveTinVolumeRegionList(&m_state, path);
}

// ---- commands ----

void OnDatumVolumeCommand() {
    if (IsProgressWindowOpen()) return;
    g_dragState = 0;
    g_toolMode = 0;
    g_pointEditState = 0;
    g_outlineEditState = 0;
    CloseToolWindows();
    if (IsToolWindowOpen(ToolWindow::kVolume)) return;
    auto* dlg = new CVolCalc2(g_frame);
    dlg->show();
}

// The area run asks for its digits through the modal dialog, parented to the frame.
void OnTinAreaCommand(int32_t surface) {
    RunTinAreaCommand(surface, [](AreaDigitsValues& values) { return CAreaDigitsDlg::Ask(g_frame, values); });
}

// The command toggles the window: it closes an open one, and otherwise opens a new one.
void OnTinVolumeCalc() {
    if (IsToolWindowOpen(ToolWindow::kTinVolume)) {
        CloseToolWindow(ToolWindow::kTinVolume);
        return;
    }
    auto* dlg = new CTinVolumeDlg(g_frame);
    dlg->show();
}

// Must run before any of these commands, since every dialog is parented to g_frame.
void InstallVolumeDialogs(QWidget* frame) {
    g_frame = frame;
    g_painterLayers.volumeRegions = [] { DrawTinVolumeRegions(); };
    SetTinVolumeRepaintHook([] { InvalidateAndUpdateView(); });
}
