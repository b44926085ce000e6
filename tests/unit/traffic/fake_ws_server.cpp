#include "fake_ws_server.h"

#include <cstdint>

std::string FakeWsServer::upgrade_answer() {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: x\r\n\r\n";
}

std::string FakeWsServer::frame(int opcode, const std::string& payload) {
    std::string f;
    f += char(0x80 | opcode);
    const std::size_t n = payload.size();
    if (n < 126) {
        f += char(n);
    } else if (n < 65536) {
        f += char(126);
        f += char((n >> 8) & 0xFF);
        f += char(n & 0xFF);
    } else {
        f += char(127);
        for (int i = 7; i >= 0; --i) f += char((std::uint64_t(n) >> (8 * i)) & 0xFF);
    }
    return f + payload;
}
