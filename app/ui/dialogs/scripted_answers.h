#pragma once
// The queue behind the dialogs' scripted runs: tests queue answers, each class operation takes
// the next one instead of entering a modal loop, and every such run is recorded.
#include <QList>
#include <QQueue>

template <typename Answer, typename Record>
class ScriptedAnswers {
  public:
    // Scripted runs from now on, with the queue as it is.
    void start() { on_ = true; }
    void push(const Answer& answer) {
        on_ = true;
        answers_.enqueue(answer);
    }
    // Back to real modal runs; queue and record are forgotten.
    void reset() { *this = ScriptedAnswers(); }

    bool on() const { return on_; }
    int pending() const { return answers_.size(); }
    // The next queued answer, or fallback when the queue is empty.
    Answer next(const Answer& fallback) {
        return answers_.isEmpty() ? fallback : answers_.dequeue();
    }

    void record(const Record& shown) { shown_.append(shown); }
    QList<Record> shown() const { return shown_; }

  private:
    bool on_ = false;
    QQueue<Answer> answers_;
    QList<Record> shown_;
};
