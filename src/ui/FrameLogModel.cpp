#include "FrameLogModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <limits>

#include "base/Text.h"
#include "intake/FrameLog.h"

namespace corvane::ui {

FrameLogModel::FrameLogModel(const FrameLog& log, Lines lines, QObject* parent)
    : QAbstractListModel(parent), log_(log), lines_(lines)
{
}

int FrameLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

namespace {
constexpr std::string_view kMoreBefore = "... (";
constexpr std::string_view kMoreAfter = " more bytes)";

std::size_t digits(std::size_t n) { return n < 10 ? 1 : 1 + digits(n / 10); }
}  // namespace

std::string FrameLogModel::line(std::size_t row, bool whole) const
{
    if (lines_ == Lines::Summary) return log_.summaryLine(row);
    const std::span<const std::uint8_t> bytes = log_.hexBytes(row);
    if (whole || bytes.size() <= kShownBytes) return log_.hexLine(row);
    std::string text;
    text.reserve(kShownBytes * 3 + 40);
    appendHex(text, bytes.first(kShownBytes));
    text += kMoreBefore;
    text += std::to_string(bytes.size() - kShownBytes);
    text += kMoreAfter;
    return text;
}

QVariant FrameLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WholeLineRole: {
        const std::string text = line(row, role == WholeLineRole);
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::SizeHintRole:
        // A few characters to spare, so that the widest line's end stays readable.
        return QSize(cell_.width() * static_cast<int>(widest_ + 2), cell_.height());
    default: return {};
    }
}

std::size_t FrameLogModel::lineLength(std::size_t row) const
{
    if (lines_ == Lines::Summary) return log_.summaryLineLength(row);
    const std::size_t bytes = log_.hexBytes(row).size();
    if (bytes <= kShownBytes) return bytes * 3;
    return kShownBytes * 3 + kMoreBefore.size() + digits(bytes - kShownBytes) + kMoreAfter.size();
}

void FrameLogModel::catchUp()
{
    // A list view counts its rows in an int.
    const auto total = static_cast<int>(std::min<std::size_t>(log_.size(), std::numeric_limits<int>::max()));
    if (total <= shown_) return;
    for (int row = shown_; row < total; ++row) widest_ = std::max(widest_, lineLength(static_cast<std::size_t>(row)));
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
    for (const QModelIndex& i : rows) lines << i.data(FrameLogModel::WholeLineRole).toString();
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
