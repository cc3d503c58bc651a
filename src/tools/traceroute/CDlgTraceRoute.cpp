#include "CDlgTraceRoute.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgTraceRoute::CDlgTraceRoute(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdTraceRoute, "Trace Route", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
