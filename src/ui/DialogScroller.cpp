/*
 * Keeps a page's client widget either filling the viewport or, when its designed height exceeds
 * the viewport's height, laid out at its full designed height and shifted up by the scroll bar's
 * value. Event filters on both widgets drive it: viewport resizes and client layout requests call
 * Update, which sizes the bar and the client. The bar's valueChanged signal moves the client
 * through MoveClient.
 */
#include "DialogScroller.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

DialogScroller::DialogScroller(QWidget* viewport, QWidget* client)
    : QObject(viewport), viewport_(viewport), client_(client), bar_(new QScrollBar(Qt::Vertical, viewport)) {
    bar_->setSingleStep(kLineStep);
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, &DialogScroller::MoveClient);
    viewport_->installEventFilter(this);
    client_->installEventFilter(this);
}

void DialogScroller::SetDesignedHeight(int height) {
    designedHeight_ = height;
    Update();
}

int DialogScroller::DesignedHeight() const {
    // E.g. designed 0 with a layout needing 250 gives 310; designed 400 with the same layout gives
    // 400.
    return std::max({kMinDesignedHeight, designedHeight_, client_->minimumSizeHint().height()});
}

bool DialogScroller::Enabled() const {
    return !bar_->isHidden();
}

int DialogScroller::Position() const {
    return Enabled() ? bar_->value() : 0;
}

bool DialogScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) {
        Update();
    } else if (watched == client_ && event->type() == QEvent::LayoutRequest) {
        // The page's controls changed what they need; let the layout settle first.
        QMetaObject::invokeMethod(this, &DialogScroller::Update, Qt::QueuedConnection);
    } else if (watched == viewport_ && event->type() == QEvent::Wheel && Enabled()) {
        QApplication::sendEvent(bar_, event);
        // Consumed here, so the viewport does not also handle the wheel.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DialogScroller::Update() {
    int visible = viewport_->height();
    int designed = DesignedHeight();
    if (designed <= visible) {
        bar_->hide();
        bar_->setValue(0);
        client_->setGeometry(0, 0, viewport_->width(), visible);
        return;
    }
    int barWidth = bar_->sizeHint().width();
    bar_->setGeometry(viewport_->width() - barWidth, 0, barWidth, visible);
    // E.g. visible 200 and designed 310 give a range of 0 to 110 and a page step of 200.
    bar_->setRange(0, designed - visible);
    bar_->setPageStep(visible);
    bar_->show();
    client_->setGeometry(0, -bar_->value(), viewport_->width() - barWidth, designed);
}

void DialogScroller::MoveClient(int position) {
    client_->move(0, -position);
}
