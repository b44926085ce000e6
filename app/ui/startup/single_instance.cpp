#include "app/ui/startup/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/platform/instance_lock.h"
#include "app/platform/user.h"
#include "app/ui/style/qt_text.h"

namespace startup {
namespace {

constexpr int ASK_ATTEMPTS = 20;  // the first client may still be starting: about 3 s in all
constexpr int ASK_PAUSE_MS = 100;
constexpr int CONNECT_WAIT_MS = 50;

// One socket name per user and data folder.
QString server_name(const std::string& data_dir) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(data_dir), QCryptographicHash::Sha256);
    return QStringLiteral("quillvane-%1-%2")
        .arg(QString::fromStdString(platform::user_key()))
        .arg(QString::fromLatin1(digest.toHex().left(24)));
}

bool ask_running_client(const QString& name) {
    for (int i = 0; i < ASK_ATTEMPTS; ++i) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(CONNECT_WAIT_MS)) {
            socket.write("show\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(ASK_PAUSE_MS);
    }
    return false;
}

}  // namespace

bool claim_single_instance(const std::function<void()>& show_windows) {
    std::string dir;
    try {
        dir = utils::data_dir();
    } catch (...) {
        return true;  // no data folder: nothing to share, the client reports it elsewhere
    }
    const QString name = server_name(dir);
    const int lock = platform::try_lock_file(dir + "/instance.lock");
    if (lock == platform::LOCK_HELD_ELSEWHERE) {
        if (ask_running_client(name))
            logger::i("boot", "客户端已在运行，已切换到已打开的窗口");
        else
            logger::w("boot", "客户端已在运行，但未能联系到它");
        return false;
    }
    // The lock is ours (kept open for the life of the process): a socket file left by a
    // client that crashed is stale.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        logger::w("boot", "无法监听单实例通道：" + ss(server->errorString()));
        return true;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, show_windows] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, show_windows] {
                if (!peer->readAll().contains("show")) return;
                logger::i("boot", "再次启动：显示已打开的窗口");
                show_windows();
            });
        }
    });
    return true;
}

}  // namespace startup
