#pragma once

#include "ToolPage.h"

// The IP Scan page. For now it shows its title only.
class CDlgScanIp : public ToolPage {
    Q_OBJECT

  public:
    CDlgScanIp(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
