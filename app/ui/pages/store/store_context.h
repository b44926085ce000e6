#pragma once
// What the store page asks of the window that hosts it (the main window in the client, a fake
// in tests). Called on the user-interface thread.
#include "app/panel/records.h"

class StoreContext {
  public:
    virtual ~StoreContext() = default;
    // Opens the order dialog for plan, modally.
    virtual void open_order_dialog(const PlanRecord& plan) = 0;
};
