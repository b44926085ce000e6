#pragma once
// Scripted runs of the purchase dialogs for tests: instead of a modal loop, the dialog is shown
// (and has loaded), the next queued answer acts on it (clicks, types, waits), the run waits for a
// task still running and then closes the dialog the way the user would when it is still open. Every
// run is recorded.
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <utility>

#include "app/ui/dialogs/scripted_answers.h"

struct PurchaseShown {
    QString title;
    QStringList options;  // period labels, or payment method labels
    QString selected;     // selected period key, or the checked method's label
    int result = QDialog::Rejected;
};

template <typename Dialog>
using PurchaseScript = ScriptedAnswers<std::function<void(Dialog&)>, PurchaseShown>;

// A purchase dialog's test hook, one script per dialog class: open() runs scripted while answers
// are queued or script_start() was called; end_script() forgets queue and record.
template <typename Dialog>
class PurchaseScripted {
  public:
    using Answer = std::function<void(Dialog&)>;
    static void script(Answer answer) { script_state().push(std::move(answer)); }
    static void script_start() { script_state().start(); }
    static void end_script() { script_state().reset(); }
    static bool scripted() { return script_state().on(); }
    static QList<PurchaseShown> shown() { return script_state().shown(); }

  protected:
    static PurchaseScript<Dialog>& script_state() {
        static PurchaseScript<Dialog> s;
        return s;
    }
};

// Runs dlg under script: true when it ended accepted.
template <typename Dialog>
bool run_scripted(Dialog& dlg, PurchaseScript<Dialog>& script) {
    bool done = false;
    // Only for this run: a dialog that outlives it (its task still running) finishes again later.
    const QMetaObject::Connection watch =
        QObject::connect(&dlg, &QDialog::finished, &dlg, [&done] { done = true; });
    const auto settle = [&] {
        while (!done && dlg.busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
    };
    dlg.show();
    settle();  // a dialog that loads first is answered once it shows what it loaded
    PurchaseShown record = dlg.shown_record();
    const auto answer = script.next({});
    if (answer && !done) answer(dlg);
    settle();
    if (!done) dlg.reject();
    QObject::disconnect(watch);
    record.result = dlg.result();
    script.record(record);
    return dlg.result() == QDialog::Accepted;
}
