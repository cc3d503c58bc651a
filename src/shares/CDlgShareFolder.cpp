#include "CDlgShareFolder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CommandId.h"

CDlgShareFolder::CDlgShareFolder(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdShareFolder, "Share Folder", parent) {
    auto* layout = new QVBoxLayout(Client());
    auto* heading = new QLabel(windowTitle(), Client());
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
