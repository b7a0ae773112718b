#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "store/ChannelStore.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {
class SeriesStore;
}

namespace corvane::ui {

// The trend window's channels to tick: panel by panel as the main window shows them (a
// panel's box ticks all of it), then the channels it does not show; each with its unit and
// sample count. The field above finds a channel by number, caption or panel.
class TrendChannelTree : public QWidget {
    Q_OBJECT
public:
    explicit TrendChannelTree(QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    QLineEdit* filter() const { return filter_; }
    QTreeWidgetItem* itemOf(int channel) const;

    // The sample counts of a run.
    void setCounts(const SeriesStore& store);
    // The boxes as the window's ticks are.
    void showTicked(const std::vector<int>& ticked);

signals:
    // The user ticked and unticked boxes: the channels to add, in the list's order, and those
    // to drop.
    void ticksChanged(const std::vector<int>& on, const std::vector<int>& off);

private:
    void build();
    void applyFilter(const QString& text);
    void applyTicks();

    QLineEdit* filter_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    std::array<QTreeWidgetItem*, kChannelCount> items_{};
    std::vector<int> ticked_;
    bool syncing_ = false;
    bool applyQueued_ = false;
};

}  // namespace corvane::ui
