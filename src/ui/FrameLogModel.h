#pragma once

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QSize>
#include <string>

namespace corvane {
class FrameLog;
}

namespace corvane::ui {

// One line per logged data frame, made when the view paints it: the log keeps only the
// frames' bytes, so hundreds of thousands of lines cost no more than the frames themselves.
// The log is read by one run at a time on this thread; new lines become visible at
// catchUp(), which the window calls when a run yields and when it ends.
class FrameLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Lines { Summary, Hex };
    // The line as the log holds it, however long; the display role may show only its start.
    static constexpr int WholeLineRole = Qt::UserRole + 1;
    // A hex line shows this many bytes of a longer frame, then "... (N more bytes)". Qt lays
    // out a whole line to draw any of it, and the line of a frame of megabytes is more than
    // its text layout can take; no telemetry frame comes near this length.
    static constexpr std::size_t kShownBytes = 1024;

    FrameLogModel(const FrameLog& log, Lines lines, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void catchUp();
    // In characters: the view is as wide as the widest line so far without asking each line.
    int widestLine() const { return static_cast<int>(widest_); }

private:
    std::size_t lineLength(std::size_t row) const;
    std::string line(std::size_t row, bool whole) const;

    const FrameLog& log_;
    Lines lines_;
    int shown_ = 0;
    std::size_t widest_ = 0;
};

// A read-only view of log lines in a fixed-pitch font; selected lines can be copied. Every
// line has the height of one text line, so the view finds any line by arithmetic and keeps
// nothing per line: a list view's layout kept some bytes for each of millions of lines and
// took seconds to make. The vertical scroll bar counts lines, the horizontal one pixels.
class LogView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    void setLogModel(FrameLogModel* model);
    QString selectedText() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCell();
    int lineHeight() const { return cell_.height(); }
    int rows() const;
    int visibleRows() const;
    int rowAt(int y) const;  // may lie outside the model's rows
    int widest() const;      // pixels
    FrameLogModel* model_ = nullptr;
    QSize cell_{7, 13};
};

}  // namespace corvane::ui
