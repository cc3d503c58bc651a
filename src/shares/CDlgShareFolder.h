#pragma once

#include "ToolPage.h"

// The Share Folder page. For now it shows its title only.
class CDlgShareFolder : public ToolPage {
    Q_OBJECT

  public:
    CDlgShareFolder(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
};
