#pragma once

#include "ToolPage.h"

// The Route Edit page. For now it shows its title only.
class CDlgRouteEdit : public ToolPage {
    Q_OBJECT

  public:
    CDlgRouteEdit(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
