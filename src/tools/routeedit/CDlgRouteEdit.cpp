#include "CDlgRouteEdit.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgRouteEdit::CDlgRouteEdit(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdRouteEdit, "Route Edit", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
