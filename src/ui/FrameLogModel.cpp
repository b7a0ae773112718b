/*
 * Shows a FrameLog as rows of text in a view that finds any row by arithmetic. FrameLogModel
 * builds each line on request, either the log's summary line or its hex bytes cut at kShownBytes.
 * It grows its row count only at catchUp, which also tracks the widest line in characters. LogView
 * turns that width and the font's cell into scroll ranges, and the vertical bar's value is the top
 * row. Row positions, hit tests, selection and painting all follow from that value and the line
 * height.
 */
#include "FrameLogModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "base/Text.h"
#include "intake/FrameLog.h"

namespace corvane::ui {

FrameLogModel::FrameLogModel(const FrameLog& log, Lines lines, QObject* parent)
    : QAbstractListModel(parent), log_(log), lines_(lines)
{
}

// A flat list: only the invisible root has rows, and only as many as the last catchUp announced.
int FrameLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

namespace {
constexpr std::string_view kMoreBefore = "... (";
constexpr std::string_view kMoreAfter = " more bytes)";

// Counts the decimal digits of n; 476 gives 3. This sizes the "N more bytes" suffix without
// formatting it.
std::size_t digits(std::size_t n) { return n < 10 ? 1 : 1 + digits(n / 10); }
}  // namespace

// A hex row longer than kShownBytes keeps its first 1024 bytes and appends the count of the rest,
// so a 1500-byte frame ends in "... (476 more bytes)". whole asks for the uncut line.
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
    // Rows past shown_ are not yet announced to views, so they give nothing even when the log
    // already holds them.
    if (!index.isValid() || index.row() >= shown_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WholeLineRole: {
        const std::string text = line(row, role == WholeLineRole);
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    default: return {};
    }
}

// Counts the characters line() gives a row without building it, three per byte. For the 1500-byte
// frame that is 1024 * 3 + 5 + 3 + 12 = 3092. catchUp calls it for every new row.
std::size_t FrameLogModel::lineLength(std::size_t row) const
{
    if (lines_ == Lines::Summary) return log_.summaryLineLength(row);
    const std::size_t bytes = log_.hexBytes(row).size();
    if (bytes <= kShownBytes) return bytes * 3;
    return kShownBytes * 3 + kMoreBefore.size() + digits(bytes - kShownBytes) + kMoreAfter.size();
}

// widest_ grows before the rows are announced, so the view's geometry update on insertion already
// sees the new width.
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

LogView::LogView(QWidget* parent) : QAbstractItemView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(true);
}

void LogView::setLogModel(FrameLogModel* model)
{
    model_ = model;
    setModel(model);
    updateCell();
}

// The cell is one '0' wide and one line high, at least a pixel each, so divisions by lineHeight
// never meet zero. The scroll ranges depend on the cell, so they are recomputed.
void LogView::updateCell()
{
    const QFontMetrics fm(font());
    cell_ = QSize(std::max(1, fm.horizontalAdvance(QLatin1Char('0'))), std::max(1, fm.height()));
    updateGeometries();
    viewport()->update();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateCell();
}

int LogView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int LogView::visibleRows() const { return std::max(1, viewport()->height() / lineHeight()); }

int LogView::rowAt(int y) const
{
    // Floor division, so a point above the viewport gives a row above the top one. With 13-pixel
    // lines, y = -1 and y = -13 both give -1, and y = -14 gives -2.
    const int line = y >= 0 ? y / lineHeight() : -1 - (-1 - y) / lineHeight();
    return verticalScrollBar()->value() + line;
}

QRect LogView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    const qint64 line = static_cast<qint64>(index.row()) - verticalScrollBar()->value();
    // Computed in 64 bits and clamped, so a row far from the top row cannot overflow the
    // rectangle's int.
    const qint64 top = std::clamp<qint64>(line * lineHeight(), -(1 << 24), 1 << 24);
    // Each row is as wide as the viewport or the widest line, whichever is more, so a highlight
    // fills the row.
    return {-horizontalOffset(), static_cast<int>(top), std::max(viewport()->width(), widest()), lineHeight()};
}

// A few characters to spare, so that the widest line's end stays readable.
int LogView::widest() const { return model_ ? cell_.width() * (model_->widestLine() + 2) : 0; }

void LogView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid()) return;
    QScrollBar* bar = verticalScrollBar();
    const int row = index.row(), shown = visibleRows();
    switch (hint) {
    // The bar's value is the top row, so each hint sets it directly. The scroll bar clamps any
    // value outside its range.
    case PositionAtTop: bar->setValue(row); break;
    case PositionAtBottom: bar->setValue(row - shown + 1); break;
    case PositionAtCenter: bar->setValue(row - shown / 2); break;
    case EnsureVisible:
        if (row < bar->value())
            bar->setValue(row);
        else if (row >= bar->value() + shown)
            bar->setValue(row - shown + 1);
        break;
    }
}

QModelIndex LogView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    if (!model() || row < 0 || row >= rows()) return {};
    return model()->index(row, 0, rootIndex());
}

QModelIndex LogView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int last = rows() - 1;
    if (last < 0) return {};
    const QModelIndex current = currentIndex();
    // Without a current row, movement starts from the top visible row.
    const int row = current.isValid() ? current.row() : verticalScrollBar()->value();
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: next = row - 1; break;
    case MoveDown:
    case MoveNext: next = row + 1; break;
    case MovePageUp: next = row - visibleRows(); break;
    case MovePageDown: next = row + visibleRows(); break;
    case MoveHome: next = 0; break;
    case MoveEnd: next = last; break;
    default: break;
    }
    // Clamped, so paging past either end stops on the first or last row.
    return model()->index(std::clamp(next, 0, last), 0, rootIndex());
}

int LogView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int LogView::verticalOffset() const
{
    return static_cast<int>(std::min<qint64>(static_cast<qint64>(verticalScrollBar()->value()) * lineHeight(),
                                             std::numeric_limits<int>::max()));
}

bool LogView::isIndexHidden(const QModelIndex&) const { return false; }

void LogView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel() || rows() == 0) return;
    const QRect r = rect.normalized();
    // Each edge's row is kept inside the model, so a drag beyond the viewport selects up to the
    // nearest end.
    const int first = std::clamp(rowAt(r.top()), 0, rows() - 1);
    const int last = std::clamp(rowAt(r.bottom()), 0, rows() - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion LogView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
        // Clipped to the viewport with one line spare on each side, so a long selection yields a
        // small region.
        region += top.united(bottom).intersected(viewport()->rect().adjusted(0, -lineHeight(), 0, lineHeight()));
    }
    return region;
}

void LogView::updateGeometries()
{
    const int shown = visibleRows();
    // The vertical bar stops when the last row reaches the bottom. The horizontal bar covers the
    // widest line's pixels beyond the viewport.
    verticalScrollBar()->setRange(0, std::max(0, rows() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, widest() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(cell_.width() * 2);
    QAbstractItemView::updateGeometries();
}

void LogView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // New rows lengthen the scroll range, so it is recomputed and the rows redrawn.
    updateGeometries();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent* event)
{
    if (!model()) return;
    QPainter painter(viewport());
    const int first = std::max(0, rowAt(event->rect().top()));
    const int last = std::min(rows() - 1, rowAt(event->rect().bottom()));
    const QPalette& pal = palette();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect line = visualRect(index);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        if (selected) painter.fillRect(line, pal.brush(QPalette::Highlight));
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(line.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         index.data().toString());
        if (index == currentIndex() && hasFocus()) {
            painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
    }
}

QString LogView::selectedText() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // Sorted so that copied lines keep the log's order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    // The uncut line, so a copied hex line keeps every byte past the display's cut.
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
    QAbstractItemView::keyPressEvent(event);
}

}  // namespace corvane::ui
