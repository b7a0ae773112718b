/*
 * Puts a Cancel button over the right end of the status line and arms Esc on the window only
 * between begin and end. Both lead to requestStop, which only sets a flag that report hands back
 * to the reading loop. Percentages come from percent, and stoppedText reuses the last done and
 * size that report saw.
 */
#include "RunProgress.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "BoxTexts.h"

namespace corvane::ui {

namespace {
int percent(std::int64_t done, std::int64_t size)
{
    // An empty or unknown size reads 100 % once anything is done, so the size is never a divisor
    // of zero.
    if (size <= 0) return done > 0 ? 100 : 0;
    // A file that grew while it was read reads past its size.
    return static_cast<int>(std::min<std::int64_t>(done, size) * 100 / size);
}
}  // namespace

RunProgress::RunProgress(QWidget* window, QLineEdit* statusLine)
    : QObject(window),
      statusLine_(statusLine),
      button_(new QPushButton(QStringLiteral("Cancel"), statusLine->parentWidget()))
{
    button_->setObjectName(QStringLiteral("CancelRun"));
    const QRect line = statusLine->geometry();
    const int width = button_->sizeHint().width();
    // Right-aligned: for a line ending at x 599 and a 80-wide button, it starts at 520.
    button_->setGeometry(line.right() + 1 - width, line.top(), width, line.height());
    button_->setFocusPolicy(Qt::NoFocus);
    button_->hide();
    connect(button_, &QPushButton::clicked, this, &RunProgress::requestStop);

    shortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut_->setContext(Qt::WindowShortcut);
    shortcut_->setEnabled(false);
    connect(shortcut_, &QShortcut::activated, this, &RunProgress::requestStop);
}

void RunProgress::begin()
{
    running_ = true;
    stopRequested_ = false;
    // Cleared so that stoppedText speaks of this run only.
    lastDone_ = 0;
    lastSize_ = 0;
    shown_.invalidate();
    shortcut_->setEnabled(true);
    button_->setEnabled(true);
    button_->show();
    // Raised because the status line is a sibling that would otherwise cover it.
    button_->raise();
}

void RunProgress::end()
{
    running_ = false;
    shortcut_->setEnabled(false);
    button_->hide();
}

void RunProgress::requestStop()
{
    if (!running_) return;
    stopRequested_ = true;
    // Disabled at once, since the run stops only at the end of the current piece.
    button_->setEnabled(false);
}

void RunProgress::showProgress(const QString& path, std::int64_t done, std::int64_t size)
{
    // The share first: a long path shows its start, and the share would be out of sight.
    showBoxText(statusLine_, QStringLiteral("%1 % of ").arg(percent(done, size)) + path);
}

QString RunProgress::stoppedText(const QString& path) const
{
    return QStringLiteral("cancelled at %1 % of ").arg(percent(lastDone_, lastSize_)) + path;
}

}  // namespace corvane::ui
