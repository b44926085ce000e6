#pragma once
// The offer of a new version: release notes, a streamed download with progress, then the
// package checked and unpacked on a background task (with progress) and the verified client
// started. A forced update cannot be dismissed until downloaded.
#include <QList>
#include <QString>
#include <atomic>
#include <initializer_list>
#include <memory>

#include "app/base/json.h"
#include "app/base/task_runner.h"
#include "app/ui/dialogs/base_dialog.h"

class IconView;
class OutlineButton;
class PrimaryButton;
class QLabel;
class QProgressBar;
class UpdateContext;

class UpdateDialog : public BaseDialog {
    Q_OBJECT
  public:
    // info: the update record {url, version, code, message, force}.
    UpdateDialog(UpdateContext* ctx, const Json& info, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // Runs the dialog modally (or scripted, below); the downloaded package, empty when none
    // (it is gone once the dialog is). *platform_refused tells whether the package was refused
    // as another system's.
    static QString offer(UpdateContext* ctx, const Json& info, QWidget* parent = nullptr,
                         bool* platform_refused = nullptr);

    // The downloaded package, empty until a download finished.
    const QString& path() const { return path_; }
    bool forced() const { return force_; }
    bool downloading() const { return downloading_; }
    bool installing() const { return installing_; }

    // The primary button: download, or install once downloaded.
    void on_update();
    // The secondary button while downloading.
    void cancel_download();
    // Checks and unpacks the downloaded package on a task, then starts the new client.
    void install();

    void reject() override;

    // The states as the download drives them (public for the screenshot gallery): progress
    // {done, total, speed}, the end {path} or {error}, the unpacking step of install().
    void set_downloading(bool on);
    void on_progress(const Json& value);
    void on_download_finished(const Json& result);
    void show_unpacking();

    QLabel* title_label() const { return title_; }
    QLabel* subtitle_label() const { return subtitle_; }
    QLabel* notes_label() const { return notes_; }
    QProgressBar* progress_bar() const { return bar_; }
    QLabel* progress_label() const { return progress_text_; }
    OutlineButton* later_button() const { return later_; }
    PrimaryButton* primary_button() const { return primary_; }

    // Test hook. After script(), offer() never blocks: each run takes the next answer (Later
    // when none is queued) and acts as a user would: Later presses "稍后再说"; Download presses
    // "立即更新", waits for the download and closes with "稍后安装"; Install downloads and
    // presses "立即安装". Every run is recorded in shown().
    enum class Answer { Later, Download, Install };
    struct State {
        QString title, subtitle, notes, primary, later, progress;
        bool primary_enabled = false;
        bool later_visible = false;
        bool bar_visible = false;
        int bar = 0;
    };
    struct Shown {
        State offered;  // as the dialog opened
        State last;     // when the run ended
        int progress_signals = 0;
        QString path;         // what offer() returned
        bool closed = false;  // the dialog closed by itself (accepted or dismissed)
    };
    static void script(std::initializer_list<Answer> answers = {});
    static void end_script();
    static bool scripted();
    static QList<Shown> shown();

    State state() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void on_unpack_progress(const Json& value);
    void on_unpacked(const Json& result);
    // The progress line in the danger colour (a failure) or the secondary one.
    void set_failed_text(bool failed);
    void restore_offer_buttons();
    bool locked() const { return force_ && path_.isEmpty(); }
    void run_scripted(Answer answer, Shown& record);

    UpdateContext* ctx_;
    Json info_;
    QString url_;
    bool force_ = false;
    QString version_;
    QString path_;
    // Set by this thread, read by the downloading one.
    std::shared_ptr<std::atomic<bool>> cancel_;
    QString error_;
    bool downloading_ = false;
    bool installing_ = false;
    bool platform_refused_ = false;
    int progress_signals_ = 0;

    IconView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* notes_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progress_text_ = nullptr;
    OutlineButton* later_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    // Last member: destroyed first, it waits for the download (cancelled by then).
    TaskRunner tasks_{this};
};
