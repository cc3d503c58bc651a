#include "CDlgPing.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgPing::CDlgPing(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdPing, "Ping", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}

bool CDlgPing::HubHandler(void* context, const HubEvent& event) {
    return static_cast<CDlgPing*>(context)->OnHubEvent(event);
}

bool CDlgPing::OnHubEvent(const HubEvent& event) {
    Q_UNUSED(event);
    return true;
}
