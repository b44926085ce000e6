#pragma once
// Serves the store's context from the main window: buying opens the window's order dialog.
#include "app/ui/pages/store/store_context.h"

class MainWindow;

class StoreHost : public StoreContext {
  public:
    explicit StoreHost(MainWindow& window) : w_(window) {}
    void open_order_dialog(const PlanRecord& plan) override;

  private:
    MainWindow& w_;
};
