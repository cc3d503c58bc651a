#pragma once

#include "ToolPage.h"

// The Wake on LAN page. For now it shows its title only.
class CDlgWakeOnLan : public ToolPage {
    Q_OBJECT

  public:
    CDlgWakeOnLan(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
