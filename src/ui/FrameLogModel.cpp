#include "FrameLogModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <limits>

#include "intake/FrameLog.h"

namespace corvane::ui {

FrameLogModel::FrameLogModel(const FrameLog& log, Lines lines, QObject* parent)
    : QAbstractListModel(parent), log_(log), lines_(lines)
{
}

int FrameLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant FrameLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const std::string line = lines_ == Lines::Summary ? log_.summaryLine(row) : log_.hexLine(row);
        return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    case Qt::SizeHintRole:
        // A few characters to spare, so that the widest line's end stays readable.
        return QSize(cell_.width() * static_cast<int>(std::min<std::size_t>(widest_ + 2, 1u << 20)), cell_.height());
    default: return {};
    }
}

std::size_t FrameLogModel::lineLength(std::size_t row, std::string& scratch) const
{
    if (lines_ == Lines::Hex) return log_.hexBytes(row).size() * 3;
    scratch.clear();
    log_.appendSummaryLine(scratch, row);
    return scratch.size();
}

void FrameLogModel::catchUp()
{
    // A list view counts its rows in an int.
    const auto total = static_cast<int>(std::min<std::size_t>(log_.size(), std::numeric_limits<int>::max()));
    if (total <= shown_) return;
    std::string scratch;
    for (int row = shown_; row < total; ++row)
        widest_ = std::max(widest_, lineLength(static_cast<std::size_t>(row), scratch));
    beginInsertRows({}, shown_, total - 1);
    shown_ = total;
    endInsertRows();
}

void FrameLogModel::setCharacterCell(QSize cell)
{
    if (cell == cell_) return;
    cell_ = cell;
    if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1), {Qt::SizeHintRole});
}

LogView::LogView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
}

void LogView::setLogModel(FrameLogModel* model)
{
    model_ = model;
    setModel(model);
    updateCell();
}

void LogView::updateCell()
{
    if (!model_) return;
    const QFontMetrics fm(font());
    model_->setCharacterCell({fm.horizontalAdvance(QLatin1Char('0')), fm.height()});
}

void LogView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateCell();
}

QString LogView::selectedText() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex& i : rows) lines << i.data().toString();
    return lines.join(QLatin1Char('\n'));
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace corvane::ui
