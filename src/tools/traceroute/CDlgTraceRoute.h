#pragma once

#include "ToolPage.h"

// The Trace Route page. For now it shows its title only.
class CDlgTraceRoute : public ToolPage {
    Q_OBJECT

  public:
    CDlgTraceRoute(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
