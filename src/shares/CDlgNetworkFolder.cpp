/*
 * Lets the user set the Device ID for the NETWORK folder, drawn under a small folder-over-network
 * picture. The constructor fills the box with the name OfferedDeviceName derives from the given
 * name and a millisecond count, and warns at once when the given name fails IsValidDeviceName.
 * OnReset checks the edited name again before it accepts, and DeviceName reads the box afterwards.
 */
#include "CDlgNetworkFolder.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "DeviceName.h"
#include "DialogPlacement.h"
#include "PageMessage.h"
#include "Platform.h"
#include "UiServices.h"

namespace {

constexpr int kPictureSize = 32;
constexpr QSize kNetworkFolderDesignedSize(240, 200);

// A folder over a small network of three nodes: the theme's remote folder where the
// desktop has one, else drawn in the palette's colours so that it reads in dark themes too.
class NetworkFolderPicture : public QWidget {
  public:
    explicit NetworkFolderPicture(QWidget* parent) : QWidget(parent), themed_(QIcon::fromTheme("folder-remote")) {
        setFixedSize(kPictureSize, kPictureSize);
    }

  protected:
    // The theme's icon wins when the desktop has one; the drawing below fits the fixed 32 by 32
    // widget.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!themed_.isNull()) {
            themed_.paint(&p, rect());
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const QColor fill = palette().color(QPalette::Highlight);
        // The folder: a tab on the left, the body below it.
        QPainterPath folder;
        // The .5 coordinates put each 1-pixel pen line on pixel centres, so antialiasing leaves it
        // sharp instead of smearing it over two pixels.
        folder.moveTo(2.5, 5.5);
        folder.lineTo(11.5, 5.5);
        folder.lineTo(14.5, 8.5);
        folder.lineTo(29.5, 8.5);
        folder.lineTo(29.5, 21.5);
        folder.lineTo(2.5, 21.5);
        folder.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(fill);
        p.drawPath(folder);
        // The network: a line from the folder down to a bus with a node at each end.
        p.drawLine(QPointF(16, 21.5), QPointF(16, 27));
        p.drawLine(QPointF(6, 27), QPointF(26, 27));
        p.setBrush(ink);
        // Three 4 by 4 nodes centred on the bus at y 27: at both ends (5 and 27) and under the
        // folder's stem (16).
        for (const qreal x : {5.0, 16.0, 27.0}) {
            p.drawRect(QRectF(x - 2, 25, 4, 4));
        }
    }

  private:
    QIcon themed_;
};

// Counts from steady_clock's epoch, not from wall time, and the cast to 32 bits keeps only the low
// bits, so the value wraps.
uint32_t MillisecondsSinceStart() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

CDlgNetworkFolder::CDlgNetworkFolder(const QString& deviceName, QWidget* parent)
    : QDialog(parent), deviceName_(new QLineEdit(this)) {
    setWindowTitle("Configure Network Folder");
    deviceName_->setObjectName("deviceId");
    deviceName_->setMaxLength(kDeviceNameLength);

    auto* label = new QLabel(" Device ID:", this);
    label->setBuddy(deviceName_);
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(label);
    nameLine->addWidget(deviceName_, 1);

    // On Linux nothing reboots: the share redirector reads the name when it starts again.
    auto* note = new QLabel(
        "To enable \"NETWORK\" folder, the share service restarts now. Please make sure the Device ID is unique and "
        "change the Device ID if necessary.",
        this);
    note->setWordWrap(true);

    auto* reset = new QPushButton("Reset", this);
    auto* cancel = new QPushButton("Cancel", this);
    reset->setObjectName("reset");
    cancel->setObjectName("cancel");
    reset->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(reset);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new NetworkFolderPicture(this), 0, Qt::AlignHCenter);
    layout->addLayout(nameLine);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(reset, &QPushButton::clicked, this, &CDlgNetworkFolder::OnReset);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The box gets the offered name, but the warning below checks the name that was passed in.
    const QString offered = OfferedDeviceName(deviceName, MillisecondsSinceStart());
    deviceName_->setText(offered);
    if (!IsValidDeviceName(deviceName)) {
        PageMessage(QString(kNonStandardName).arg(deviceName), UiServices::Icon::None);
    }
    // The designed 240 by 200 size grows to at least the layout's size hint, so no control is cut
    // off.
    InitPageDialog(this, kNetworkFolderDesignedSize.expandedTo(sizeHint()));
    deviceName_->setFocus();
    deviceName_->selectAll();
}

QString CDlgNetworkFolder::DeviceName() const {
    return deviceName_->text();
}

// A valid name accepts at once. For an invalid one, Yes to the question keeps the dialog open with
// the name selected for editing; No accepts the name as it is.
void CDlgNetworkFolder::OnReset() {
    const QString name = DeviceName();
    if (!IsValidDeviceName(name) &&
        Platform::Ui().MessageBox(QString(kNonStandardNameQuestion).arg(name), kProgramTitle,
                                  UiServices::Icon::Question, UiServices::Buttons::YesNo) == UiServices::Answer::Yes) {
        deviceName_->setFocus();
        deviceName_->selectAll();
        return;
    }
    accept();
}
