#include "CDlgScanIp.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgScanIp::CDlgScanIp(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdScanIp, "IP Scan", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
