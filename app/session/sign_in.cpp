/*
 * Turns a panel answer into a small session record and writes it to the settings, along with the
 * login details that came with it. Both entry points build the record first and store the session
 * last.
 */
#include "app/session/sign_in.h"

#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/panel/api.h"

namespace sign_in {

Json session_of(const Json& payload) {
    const std::string token = utils::as_text(utils::field(payload, "token"));
    std::string auth = utils::as_text(utils::field(payload, "auth_data"));
    // An empty auth_data with token "abc" gives "abc" in both fields.
    if (auth.empty()) auth = token;
    return Json{{"auth_data", auth}, {"token", token}};
}

void store_session(const Json& session) {
    storage::set(storage::Key::Token, session["token"]);
    storage::set(storage::Key::AuthData, session["auth_data"]);
    storage::set(storage::Key::IsLogin, true);
}

Json with_password(ApiClient& api, const std::string& mail, const std::string& password,
                   bool remember, const std::string& domain) {
    // Comes before every write: if login throws, the stored login stays as it was.
    const Json session = session_of(api.login(mail, password));
    storage::set(storage::Key::Email, mail);
    // Without remember, an empty string overwrites a password kept from an earlier sign-in.
    storage::set(storage::Key::Password, remember ? password : std::string());
    storage::set(storage::Key::Domain, domain);
    storage::set(storage::Key::RememberMe, remember);
    store_session(session);
    return session;
}

// Makes no panel call and leaves the stored Domain unchanged.
Json registered(const std::string& mail, const std::string& password, const Json& payload) {
    const Json session = session_of(payload);
    storage::set(storage::Key::Email, mail);
    storage::set(storage::Key::Password, password);
    storage::set(storage::Key::RememberMe, true);
    store_session(session);
    return session;
}

}  // namespace sign_in
