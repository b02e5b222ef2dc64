/*
 * Shows the save dialog of the view export: Qt's own file dialog with an extra row for the save
 * size and JPEG quality. The caller's `ImageSaveValues` is held by reference. It supplies the
 * title, folder, filter, 1-based filter index, sizes and quality. It receives the quality as the
 * slider moves, and the sizes, filter index and path on acceptance. `Run` shows the dialog
 * modally. `Install` makes `Run` the export's dialog runner.
 */
#include "image/ui/image_save_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "platform/qt/qt_file_dialog.h"
#include "platform/text_io.h"

namespace {
// Editable, so a size not in the list can be typed. Listed sizes are formatted with `%4d`, which
// right-aligns them. The current value is set as the edit text even when it is not one of the
// listed sizes.
QComboBox* SizeBox(QWidget* parent, const char* id, int32_t maximum, int32_t value) {
    auto* box = new QComboBox(parent);
    box->setObjectName(id);
    box->setEditable(true);
    for (int32_t s : ImageSaveSizeList(maximum)) box->addItem(QString::fromStdString(FormatString("%4d", s)));
    box->setEditText(QString::number(value));
    return box;
}
// The extension a name typed without one gets under file type `index` (from 0): that
// type's first pattern's, or `fallback` for a type of any extension.
QString SuffixOfType(const std::string& filter, qsizetype index, const std::string& fallback) {
    // Example: filter "A|*.png|B|*.jpg;*.jpeg" with index 1 gives `at` = 3, `parts[3]` =
    // "*.jpg;*.jpeg" and first = "*.jpg", so the result is "jpg". A pattern like "*.*" has a
    // second '*' and falls back, as does index -1.
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    const qsizetype at = 2 * index + 1;
    if (index >= 0 && at < parts.size()) {
        const QString first = parts[at].section(';', 0, 0).trimmed();
        if (first.startsWith("*.") && first.indexOf('*', 2) < 0) return first.mid(2);
    }
    return QString::fromStdString(fallback);
}
}  // namespace

CImageSaveFileDlg::CImageSaveFileDlg(ImageSaveValues& values, QWidget* parent)
    : QFileDialog(parent, QString::fromStdString(values.title), QString::fromStdString(values.folder)),
      m_values(values) {
    setObjectName("imageSaveDialog");
    // The panel below is inserted into the dialog's widget layout, which only Qt's non-native
    // dialog has.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtNameFilters(values.filter).split(";;", Qt::SkipEmptyParts);
    setNameFilters(filters);
    // `filterIndex` counts from 1. Out of range, Qt's default filter stays selected.
    if (values.filterIndex >= 1 && values.filterIndex <= filters.size())
        selectNameFilter(filters[values.filterIndex - 1]);

    auto* panel = new QGroupBox(QString::fromUtf8("保存サイズ"), this);
    auto* row = new QHBoxLayout(panel);
    auto* largest = new QPushButton(QString::fromUtf8("最大"), panel);
    largest->setObjectName("1122");
    auto* usual = new QPushButton(QString::fromUtf8("通常"), panel);
    usual->setObjectName("1123");
    for (QPushButton* b : {largest, usual}) b->setAutoDefault(false);
    m_width = SizeBox(panel, "1120", values.maxWidth, values.saveWidth);
    m_height = SizeBox(panel, "1121", values.maxHeight, values.saveHeight);
    m_qualityLabel = new QLabel(QString::fromStdString(ImageSaveQualityLabel(values.quality)), panel);
    m_qualityLabel->setObjectName("1230");
    m_quality = new QSlider(Qt::Horizontal, panel);
    m_quality->setObjectName("1231");
    m_quality->setRange(1, 100);
    m_quality->setValue(values.quality);
    row->addWidget(largest);
    row->addWidget(usual);
    row->addWidget(new QLabel(QString::fromUtf8("横"), panel));
    row->addWidget(m_width);
    row->addWidget(new QLabel(QString::fromUtf8("縦"), panel));
    row->addWidget(m_height);
    row->addWidget(m_qualityLabel);
    row->addWidget(m_quality);
    // The panel is appended as a new row spanning every column under the dialog's existing grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(panel, grid->rowCount(), 0, 1, -1);

    connect(largest, &QPushButton::clicked, this, [this] {
        // The maxima fill the boxes. The handler for the other button restores the sizes the
        // dialog opened with, because `saveWidth` and `saveHeight` are rewritten only in `accept`.
        m_width->setEditText(QString::number(m_values.maxWidth));
        m_height->setEditText(QString::number(m_values.maxHeight));
    });
    connect(usual, &QPushButton::clicked, this, [this] {
        m_width->setEditText(QString::number(m_values.saveWidth));
        m_height->setEditText(QString::number(m_values.saveHeight));
    });
    connect(m_quality, &QSlider::valueChanged, this, [this](int q) {
        // The quality goes straight into the caller's values as the slider moves.
        m_values.quality = q;
        m_qualityLabel->setText(QString::fromStdString(ImageSaveQualityLabel(q)));
    });
    connect(this, &QFileDialog::filterSelected, this, &CImageSaveFileDlg::ShowQualityFor);
    // Called once for the initial filter, since `filterSelected` fires only on later changes.
    ShowQualityFor(selectedNameFilter());
}

void CImageSaveFileDlg::ShowQualityFor(const QString& filter) {
    // Position of the filter from 0, or -1 if it is not in the list, which `SuffixOfType` turns
    // into the default extension.
    const qsizetype type = nameFilters().indexOf(filter);
    setDefaultSuffix(SuffixOfType(m_values.filter, type, m_values.defaultExtension));
    // The quality controls appear only for the second file type (index 1).
    const bool jpeg = type == 1;
    m_quality->setVisible(jpeg);
    m_qualityLabel->setVisible(jpeg);
}

void CImageSaveFileDlg::accept() {
    // Each box is read with its label and its maximum. If either is rejected, `accept` returns
    // early and the dialog stays open.
    if (!ImageSaveSizeFromText(m_width->currentText().toStdString(), "横", m_values.maxWidth, &m_values.saveWidth) ||
        !ImageSaveSizeFromText(m_height->currentText().toStdString(), "縦", m_values.maxHeight, &m_values.saveHeight))
        return;
    // The index is stored from 1. A selected filter not found in the list gives -1 + 1 = 0, which
    // is raised to 1.
    m_values.filterIndex = int32_t(nameFilters().indexOf(selectedNameFilter())) + 1;
    if (m_values.filterIndex < 1) m_values.filterIndex = 1;
    QFileDialog::accept();
}

bool CImageSaveFileDlg::Run(ImageSaveValues& values, QWidget* parent) {
    CImageSaveFileDlg dialog(values, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    // Only the first selected file is used, normalised by `cleanPath`.
    values.path = QDir::cleanPath(files.first()).toStdString();
    return true;
}

void CImageSaveFileDlg::Install(QWidget* owner) {
    // The owner's top-level window parents the dialog. A null owner gives a dialog without a
    // parent.
    SetImageSaveDialogRunner([owner](ImageSaveValues& values) { return Run(values, owner ? owner->window() : nullptr); });
}
