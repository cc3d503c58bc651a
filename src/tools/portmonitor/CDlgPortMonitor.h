#pragma once

#include "ToolPage.h"

// The Port Monitor page. For now it shows its title only.
class CDlgPortMonitor : public ToolPage {
    Q_OBJECT

  public:
    CDlgPortMonitor(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
