#pragma once
// Sign-in for the login window: the panel call, the session record it yields and what the
// settings keep of it. Runs on a worker thread; the window only asks and shows.
#include <string>

#include "app/base/json.h"

class ApiClient;

namespace sign_in {

// The session record of a login or registration payload: auth_data (the token when the
// payload has none) and token.
Json session_of(const Json& payload);

// Stores the session as signed in (token, auth_data, is_login).
void store_session(const Json& session);

// Signs in with mail and password, stores the login (the password only when remember is set)
// and the session; returns the session record. Raises what the panel client raises.
Json with_password(ApiClient& api, const std::string& mail, const std::string& password,
                   bool remember, const std::string& domain);

// Stores a one-click account (always remembered) and its session; returns the session record.
Json registered(const std::string& mail, const std::string& password, const Json& payload);

}  // namespace sign_in
