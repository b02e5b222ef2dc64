/*
 * Builds the gesture hint as a raised panel that lets the mouse through, with a close button that
 * lives on the owner beside it. The panel watches its owner's events to stay centred when the
 * owner is resized and to stay above windows added later. Showing and hiding the panel shows and
 * hides the button with it. Closing it sets a flag that keeps FollowViewForm from showing it
 * again.
 */
#include "shell/ui/mouse_info.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 8;
}  // namespace

CMouseInfo::CMouseInfo(QWidget* owner) : QFrame(owner) {
    setObjectName("mouseInfo");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    // Parented to the owner rather than to this panel, and kept hidden until the panel first
    // shows.
    m_closeButton = new QToolButton(owner);
    m_closeButton->setObjectName("mouseInfoClose");
    m_closeButton->setText(QString::fromUtf8("×"));
    m_closeButton->setToolTip(QString::fromUtf8("閉じる"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);  // the view keeps the keys
    m_closeButton->hide();
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    // The top strip holds the close button, as a caption bar without a title would.
    layout->setContentsMargins(kMargin, m_closeButton->sizeHint().height() + 2, kMargin, kMargin);
    for (const char* line :
         {"ALTキー＋マウス左ボタン：地形回転", "Ctrlキー＋マウス左ボタン：地形回転",
          "ALTキー＋マウスホイール：縦倍率変更", "Shiftキー＋マウス左ボタン：地形回転"})
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    adjustSize();
    // Place follows the owner only through this filter; without an owner the panel is never moved.
    if (owner) owner->installEventFilter(this);
}

// The owner, not this panel, owns the button, so it is deleted here; the QPointer is null if the
// owner deleted it first.
CMouseInfo::~CMouseInfo() { delete m_closeButton.data(); }

bool CMouseInfo::eventFilter(QObject* watched, QEvent* event) {
    // Only the owner's events are looked at, and every event is passed on, never consumed.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            Place();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // A window made later (the view) goes below the hint.
            QTimer::singleShot(0, this, [this] { Place(); });
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CMouseInfo::closeEvent(QCloseEvent* event) {
    // From here on FollowViewForm keeps the panel hidden for the rest of the run.
    m_closed = true;
    QFrame::closeEvent(event);
}

void CMouseInfo::FollowViewForm(bool birdsEye) {
    const bool shown = birdsEye && !m_closed;
    if (isVisible() != shown) setVisible(shown);
}

void CMouseInfo::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    Place();
    if (m_closeButton) m_closeButton->show();
}

void CMouseInfo::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (m_closeButton) m_closeButton->hide();
}

void CMouseInfo::Place() {
    const QWidget* owner = parentWidget();
    if (!owner) return;
    // Centres the panel in the owner: an owner of 800x600 and a panel of 300x100 put it at (250,
    // 250).
    move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
    raise();
    if (!m_closeButton) return;
    const QSize button = m_closeButton->sizeHint();
    // Sets the button at the panel's top-right corner, 2 pixels in, inside the strip the layout's
    // top margin leaves free.
    m_closeButton->setGeometry(x() + width() - button.width() - 2, y() + 2, button.width(),
                               button.height());
    m_closeButton->raise();
}
