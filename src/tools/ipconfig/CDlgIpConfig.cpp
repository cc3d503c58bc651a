#include "CDlgIpConfig.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgIpConfig::CDlgIpConfig(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdIpConfig, "IP Config", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
