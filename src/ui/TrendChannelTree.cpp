/*
 * Builds the trend window's channel list once: a filter field above a three-column tree with one
 * checkable group per catalogue panel holding its display slots, then a last group of recorded
 * channels that no panel shows. items_ maps each channel number to its row, so itemOf, setCounts
 * and showTicked reach rows without searching. Changes made by code set syncing_ so that
 * itemChanged ignores them, while the user's ticks are gathered into one queued applyTicks, which
 * compares the boxes with ticked_ and emits the difference. applyFilter only hides and shows rows.
 */
#include "TrendChannelTree.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "LocalText.h"
#include "TrendStrips.h"
#include "series/SeriesChannels.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

const QString kHiddenGroup = QStringLiteral("Recorded, not shown in the main window");
// Each channel row keeps its number in column 0 under this role; setCounts, showTicked and
// applyTicks read it back.
constexpr int kChannelRole = Qt::UserRole;
// The Samples column, right-aligned on every channel row and written only by setCounts.
constexpr int kCountColumn = 2;

}  // namespace

TrendChannelTree::TrendChannelTree(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("ChannelFilter"));
    filter_->setPlaceholderText(QStringLiteral("Find a channel (number or caption)"));
    filter_->setClearButtonEnabled(true);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("ChannelList"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Unit"), QStringLiteral("Samples")});
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(filter_);
    layout->addWidget(tree_);
    build();
    connect(filter_, &QLineEdit::textChanged, this, &TrendChannelTree::applyFilter);
    // itemChanged also fires for text changes and for a group box that follows its children, so
    // only column 0 counts.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // A click on a panel ticks all its channels one signal at a time: applied once.
        if (syncing_ || column != 0 || applyQueued_) return;
        applyQueued_ = true;
        // Runs after the current burst of signals: ticking a panel of 12 channels queues this once
        // and yields one ticksChanged, not 12.
        QTimer::singleShot(0, this, &TrendChannelTree::applyTicks);
    });
}

QTreeWidgetItem* TrendChannelTree::itemOf(int channel) const
{
    // Numbers that ChannelStore::isChannel rejects give null without indexing the array; valid
    // channels that are not listed are null too.
    return ChannelStore::isChannel(channel) ? items_[static_cast<std::size_t>(channel)] : nullptr;
}

void TrendChannelTree::build()
{
    // Guards the setCheckState calls below from queuing an applyTicks while the tree is filled.
    syncing_ = true;
    std::vector<QTreeWidgetItem*> groups;
    auto addGroup = [this, &groups](const QString& caption) {
        auto* group = new QTreeWidgetItem(tree_, {caption});
        // Auto-tristate makes the group box follow its children (all, some or none ticked) and
        // tick or untick all of them when clicked.
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        group->setCheckState(0, Qt::Unchecked);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        groups.push_back(group);
        return group;
    };
    auto addChannel = [this](QTreeWidgetItem* group, int channel) {
        const bool text = isTextChannel(channel);
        auto* item =
            new QTreeWidgetItem(group, {QString::number(channel) + QLatin1Char(' ') + latin1(seriesCaption(channel)),
                                        text ? QStringLiteral("text") : latin1(seriesUnit(channel))});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kChannelRole, channel);
        item->setTextAlignment(kCountColumn, Qt::AlignRight | Qt::AlignVCenter);
        // The channel's colour, as its line has it, whether ticked or not.
        item->setData(0, Qt::DecorationRole, channelPen(channel).color());
        if (text) item->setToolTip(0, QStringLiteral("Text: a strip of its changes, in the readout and exported"));
        items_[static_cast<std::size_t>(channel)] = item;
    };
    for (const PanelInfo& panel : ChannelCatalogue::panels()) addGroup(latin1(panel.caption));
    // c.panel must be a valid index into panels(), because groups holds them in the order they
    // were added.
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        addChannel(groups[static_cast<std::size_t>(c.panel)], c.channel);
    QTreeWidgetItem* hidden = addGroup(kHiddenGroup);
    // Walks every channel number, so the unshown recorded channels appear in ascending number
    // order.
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (isRecordedChannel(channel) && !ChannelCatalogue::hasDisplaySlot(channel)) addChannel(hidden, channel);
    tree_->expandAll();
    syncing_ = false;
}

void TrendChannelTree::setCounts(const SeriesStore& store)
{
    // setText raises itemChanged; the flag keeps it from reaching the tick handling.
    syncing_ = true;
    for (QTreeWidgetItem* item : items_)
        if (item) item->setText(kCountColumn, QString::number(store.sampleCount(item->data(0, kChannelRole).toInt())));
    syncing_ = false;
}

void TrendChannelTree::showTicked(const std::vector<int>& ticked)
{
    // The baseline applyTicks compares the boxes with; it changes only here.
    ticked_ = ticked;
    syncing_ = true;
    for (QTreeWidgetItem* item : items_)
        if (item) {
            const bool on =
                std::find(ticked.begin(), ticked.end(), item->data(0, kChannelRole).toInt()) != ticked.end();
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    syncing_ = false;
}

void TrendChannelTree::applyTicks()
{
    // Cleared first so that a change made after this point queues a new pass.
    applyQueued_ = false;
    // In the list's order: the order of ticking, of the strips and of the readout.
    std::vector<int> on, off;
    // Only leaf rows are visited, in tree order, so group rows are skipped while panels keep their
    // order.
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        const int channel = (*it)->data(0, kChannelRole).toInt();
        const bool checked = (*it)->checkState(0) == Qt::Checked;
        const bool ticked = std::find(ticked_.begin(), ticked_.end(), channel) != ticked_.end();
        if (checked && !ticked) on.push_back(channel);
        if (!checked && ticked) off.push_back(channel);
    }
    // Nothing is emitted when the boxes already match ticked_.
    if (!on.empty() || !off.empty()) emit ticksChanged(on, off);
}

void TrendChannelTree::applyFilter(const QString& text)
{
    // Spaces around the text are ignored; an empty text shows every row.
    const QString wanted = text.trimmed();
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        int shown = 0;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* item = group->child(c);
            // A row matches on its own "number caption" text or on its group's caption, so typing
            // a panel name shows all of that panel's channels; "12" also matches channel 112.
            const bool match = wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive) ||
                               group->text(0).contains(wanted, Qt::CaseInsensitive);
            item->setHidden(!match);
            shown += match;
        }
        // A group with no visible child is hidden, which includes a group that has no children at
        // all.
        group->setHidden(shown == 0);
    }
}

}  // namespace corvane::ui
