#include "CDlgWakeOnLan.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgWakeOnLan::CDlgWakeOnLan(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdWakeOnLan, "Wake on LAN", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
