#include "app/ui/main_window/order_host.h"

#include "app/session/session.h"
#include "app/ui/main_window/main_window.h"

std::shared_ptr<ApiClient> OrderHost::api() {
    return w_.session_->api();
}

std::string OrderHost::auth_data() {
    return w_.session_->auth_data();
}

void OrderHost::on_relogin() {
    w_.on_relogin();
}

void OrderHost::reload_after_checkout() {
    w_.load_subscription();
    w_.load_user_and_orders(true);
}
