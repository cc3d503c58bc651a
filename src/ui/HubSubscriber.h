#pragma once

#include <cstdint>

#include "HubEvent.h"

// What the event hub calls: a page (or any user-interface object) that subscribed to
// event types or added periodic jobs. It unsubscribes and removes its jobs before it
// goes away.
class HubSubscriber {
  public:
    // False when it could not handle the event.
    virtual bool OnHubEvent(const HubEvent& event) {
        (void)event;
        return false;
    }
    // A periodic job, called with the key it was added under.
    virtual void OnHubJob(uint32_t key) { (void)key; }

  protected:
    ~HubSubscriber() = default;
};
