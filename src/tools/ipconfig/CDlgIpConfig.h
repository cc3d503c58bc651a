#pragma once

#include "ToolPage.h"

// The IP Config page. For now it shows its title only.
class CDlgIpConfig : public ToolPage {
    Q_OBJECT

  public:
    CDlgIpConfig(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
