#pragma once
// Background task runners: one function, one thread, results as queued signals.
#include <QString>
#include <QThread>
#include <functional>
#include <string>

#include "app/base/errors.h"
#include "app/base/json.h"

#ifdef Q_OS_WIN
// Qt on Windows streams an MSG it only declares; asking whether a Json converts to it (Json
// converts to almost anything) is a hard error, so the Json metatype has no QDebug stream.
template <>
struct QTypeTraits::has_ostream_operator<QDebug, Json> : std::false_type {};
#endif
Q_DECLARE_METATYPE(Json)

class Worker : public QThread {
    Q_OBJECT
  public:
    using Task = std::function<Json()>;
    explicit Worker(Task fn, QObject* parent = nullptr, const std::string& tag = "worker");
    const std::string& tag() const { return tag_; }
    // Runs the function on the calling thread (a pool thread of the task runner) and emits its
    // outcome; the thread of this object is never started then.
    void execute() { run(); }

  signals:
    void success(const Json& result);
    void failed(const QString& message);
    // The same failure with its kind, right after failed.
    void failed_as(const Failure& failure);
    void relogin();

  protected:
    void run() override;

  private:
    Task fn_;
    std::string tag_;
};

class SigWorker : public QThread {
    Q_OBJECT
  public:
    using Emit = std::function<void(const Json&)>;
    using Task = std::function<Json(const Emit&)>;
    explicit SigWorker(Task fn, QObject* parent = nullptr, const std::string& tag = "worker");
    const std::string& tag() const { return tag_; }
    void execute() { run(); }

  signals:
    void progress(const Json& value);
    void finished_ok(const Json& result);

  protected:
    void run() override;

  private:
    Task fn_;
    std::string tag_;
};

// Registers Json and Failure with Qt's meta-type system (idempotent; done by the workers themselves
// too).
void register_json_metatype();
