#pragma once
// The rows of the node list, painted by NodeRowDelegate. The model keeps the compact node
// records as they came and works out a row's texts only when the view asks for them, so a list
// of 50,000 nodes is swapped in at once and only the rows on screen cost anything.
#include <QAbstractListModel>
#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/node_model.h"

class NodeListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        NameRole = Qt::UserRole + 1,  // the node name, the row's data
        FlagRole,
        LatencyRole,
        CurrentRole,  // true for the node in use
    };
    using Delays = std::unordered_map<std::string, long long>;
    using DelayBatch = std::vector<std::pair<std::string, long long>>;

    explicit NodeListModel(QObject* parent = nullptr);

    // Replaces every row in one step. The same names in the same order repaint in place, so
    // the view keeps its scroll position and selection. The list is held, not copied.
    void set_nodes(nodes::List nodes);
    void clear();
    void set_current(const QString& name);
    // The last test's latencies (name -> ms) and whether any test has finished.
    void set_delays(Delays delays, bool tested);
    // Results of a test under way: stored and repainted together, one change for the batch.
    void merge_delays(const DelayBatch& batch);

    const std::vector<nodes::Node>& nodes() const { return *nodes_; }
    const nodes::List& list() const { return nodes_; }
    const Delays& delays() const { return delays_; }
    bool tested() const { return tested_; }
    const QString& current() const { return current_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Row of the node called name, -1 when absent.
    int row_of(const QString& name) const;
    int row_of(const std::string& name) const;

  private:
    void repaint_all();
    void repaint_row(int row);
    void index_rows();

    nodes::List nodes_;
    // The first row of each name; the names are those of nodes_.
    std::unordered_map<std::string_view, int> rows_by_name_;
    Delays delays_;
    bool tested_ = false;
    QString current_;
    std::string current_utf8_;
};
