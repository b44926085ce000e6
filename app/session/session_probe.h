#pragma once
// The test seam of the Session: the subscription record a test puts in place. Application code
// never includes this header.
#include "app/base/json.h"
#include "app/session/session.h"

class SessionProbe {
  public:
    explicit SessionProbe(Session& session) : s_(session) {}
    Json& sub_data() const { return s_.sub_data_; }

  private:
    Session& s_;
};
