#pragma once

#include "HubEvent.h"
#include "ToolPage.h"

// The Ping page. For now it shows its title only.
class CDlgPing : public ToolPage {
    Q_OBJECT

  public:
    CDlgPing(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);

    // Start-up subscribes the page to hub events 1 (a history list changed) and 6 (ping
    // this address) with this handler and the page as context.
    static bool HubHandler(void* context, const HubEvent& event);

  private:
    bool OnHubEvent(const HubEvent& event);
};
