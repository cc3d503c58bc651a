#include "CDlgPortMonitor.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgPortMonitor::CDlgPortMonitor(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdPortMonitor, "Port Monitor", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
